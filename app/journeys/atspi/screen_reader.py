#!/usr/bin/env python3
"""The desktop's screen reader (Orca, as Debian ships it) for one journey: what it would say goes to its debug log,
one "SPEECH OUTPUT: '…'" line an utterance, and no sound is made.

  screen_reader.py SETTINGS_DIR LOG READY

READY is made once the reader listens to the bus, so the program started after it is heard from its first window.
Started as the reader's own launcher starts it, less the launcher's refusal to run beside another copy of the reader
of the same user: that check counts every session's, and journeys run side by side, each on a desktop of its own."""

import os
import pathlib
import signal
import sys

from gi.repository import GLib
from orca import debug


def main(argv):
    settings, log, ready = argv[1], argv[2], argv[3]
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log, "w", buffering=1)

    from orca import orca

    manager = orca.getSettingsManager()
    if not manager:
        sys.exit("the screen reader's settings did not load")
    manager.activate(settings, {"enableSpeech": False, "enableBraille": False, "enableSound": False})
    sys.path.insert(0, manager.getPrefsDir())

    # The reader's main loop starts once its listeners are registered: the events sent from then on reach it.
    start = orca.start

    def listening(registry, cache_values):
        # The session ends the reader with SIGTERM once the program has quit. The reader's own handler is Python's,
        # which runs only when the main loop next calls into Python: with the program gone no event comes, and the
        # session would wait for ever. The main loop itself takes the signal instead; nothing is left to save (the
        # log is written a line at a time).
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, lambda: os._exit(0))
        pathlib.Path(ready).touch()
        start(registry, cache_values)

    orca.start = listening
    return orca.main()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
