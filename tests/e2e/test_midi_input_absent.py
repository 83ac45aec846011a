"""A saved MIDI input that is missing at start-up: Dulcora waits for it without making a JACK
client every second (each one makes the server reorder its graph), and connects to it as soon
as the keyboard's program starts."""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Results, Session, settle, wait_for  # noqa: E402
from test_midi_input import INI, Keyboard, connected  # noqa: E402

WATCHED_SECONDS = 4


class ClientLog:
    """Every client that comes onto the server, as jack_evmon tells."""

    def __init__(self, session):
        self.process = session.start(["stdbuf", "-oL", "jack_evmon"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.clients = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            words = line.split()
            if len(words) >= 3 and words[0] == "Client" and words[-1] == "registered":
                with self.lock:
                    self.clients.append(" ".join(words[1:-1]))

    def since(self, count):
        with self.lock:
            return self.clients[count:]

    def count(self):
        with self.lock:
            return len(self.clients)


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            settle(s)
            log = ClientLog(s)
            # Listening once it tells of a client that comes.
            wait_for(lambda: s.jack_ports() is not None and "lsp" in log.since(0), 10,
                     "jack_evmon")
            start = log.count()
            time.sleep(WATCHED_SECONDS)
            waiting = log.since(start)

            def no_client_is_made_while_the_input_is_missing():
                assert waiting == [], f"clients made in {WATCHED_SECONDS} s: {waiting}"

            results.check("no client is made while the input is missing",
                          no_client_is_made_while_the_input_is_missing)

            def the_keyboard_is_connected_when_it_comes():
                started = time.monotonic()
                Keyboard(s)
                wait_for(lambda: connected(s), 10, "Dulcora's input connected to the keyboard")
                # Told by the server, not found by a poll a second later.
                assert time.monotonic() - started < 5, time.monotonic() - started

            results.check("the keyboard is connected when it comes",
                          the_keyboard_is_connected_when_it_comes)
        finally:
            s.cleanup()
    return results.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
