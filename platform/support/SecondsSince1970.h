#pragma once

namespace tarvel::platform {

// The wall-clock time in seconds since 1 January 1970 UTC, with its fraction: the unit of the times the store keeps
// (publication and starring dates, last syncs, purge cut-offs) and of the file names that carry a time. Thread: any.
double secondsSince1970();

} // namespace tarvel::platform
