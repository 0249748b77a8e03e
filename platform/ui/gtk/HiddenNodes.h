#pragma once

typedef struct _GskRenderNode GskRenderNode;

namespace tarvel::ui {

// The tree without the nodes that opaque colours drawn after them hide entirely: the same picture, pixel for pixel.
// Where the display offers GTK's GL renderer no buffer age (Mesa's software renderer under Xvfb, say), each frame
// draws the whole window, so every hidden pixel is paid again in each frame of an animation (a window's background
// under its opaque columns is two of them per pixel). Covers are opaque colour nodes under translations, rectangular
// clips and full opacity; a node is left out when every pixel it could touch lies wholly inside them. Transforms
// other than translations are drawn as they are. Returns a new reference: the root itself when nothing is hidden,
// null for a null root or one hidden whole. Thread: main.
GskRenderNode* withoutHiddenNodes(GskRenderNode* root);

} // namespace tarvel::ui
