#pragma once

namespace tarvel::services::greader {

// Registers the six Reader API account classes ("Tarvel.Service<id>") and their sign-in screens
// ("Tarvel.Service<id>AuthController"). The launch calls it once; calling it again replaces the same entries.
void registerReaderServices();

} // namespace tarvel::services::greader
