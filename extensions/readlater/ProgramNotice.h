#pragma once

namespace tarvel::ext {

// Tells the program of this settings home, when it runs, that links were saved to the read-later list from outside,
// so that it shows them at once rather than at its next sync: its "read-later-changed" action over the session bus,
// without starting it. Without a session bus, or with no program on it, nothing happens. Thread: any; it waits for
// the program's answer, at most a moment.
void tellProgramOfSavedLinks();

} // namespace tarvel::ext
