#pragma once

namespace tarvel {

// The calendar day of a time as year * 10000 + month * 100 + day (20240310) in the current time zone, for grouping
// articles by day; 0 for a timestamp that is 0, negative or not a real date. Results are memoised per time zone:
// a change of TZ starts a fresh memo, so no day of the old zone is handed out. Thread: any (one mutex).
int dayNumber(double fromTimestamp);

} // namespace tarvel
