#include "corekit/tables/CoreScroller.h"
