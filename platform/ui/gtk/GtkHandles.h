#pragma once

#include <gtk/gtk.h>

#include "platform/support/Handle.h"

namespace tarvel::ui {

template <typename T> using GObjectRef = platform::Handle<T, g_object_unref>; // owns one reference
using RenderNodeRef = platform::Handle<GskRenderNode, gsk_render_node_unref>;
using TransformRef = platform::Handle<GskTransform, gsk_transform_unref>;

} // namespace tarvel::ui
