"""The JACK server under a keyboard's input goes while a note is held and comes back: killed,
then stopped cleanly and started with another period. Each time the held note is ended in the
take that records meanwhile, Dulcora waits for the keyboard on the new server without making a
client again and again, and connects to it once it is back."""

import collections
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Results, Session, describe, save_take, settle, wait_for  # noqa: E402
from test_midi_input import INI, Keyboard, connected, read_take, sounding  # noqa: E402
from test_midi_input_absent import ClientLog  # noqa: E402

# How long the clients that come onto the new server are watched before the keyboard returns.
WATCHED_SECONDS = 3

# (how the server goes, the period it comes back with, the note held, the note played after)
RESTARTS = [(signal.SIGKILL, 256, 60, 72), (signal.SIGTERM, 512, 62, 74)]


def running(session, argv0):
    return [p for p in session.processes if p.args[0] == argv0 and p.poll() is None]


def restart_server(session, how, period):
    """Stops jackd with `how` and starts it again under the same name, with the MIDI monitor."""
    for server in running(session, "jackd"):
        server.send_signal(how)
        server.wait(timeout=20)
    for monitor in running(session, session.monitor):
        monitor.kill()
        monitor.wait()
    session.jack_period = period
    session.start_jack()


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            settle(s)
            keys = Keyboard(s)
            wait_for(lambda: connected(s), 10, "Dulcora's input connected to the keyboard")
            s.key("F5")
            wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
                     "the count-in and the downbeat")
            reconnected = []
            churned = {}
            for how, period, held, after in RESTARTS:
                keys.send(True, 0, 0x90, held, 100)
                # Sent in a cycle that Dulcora's input ran in too, whatever became of the output.
                wait_for(lambda: any(m == bytes([0x90, held, 100]) for _, m in keys.times()), 5,
                         "the held note sent")
                time.sleep(0.2)
                restart_server(s, how, period)
                keys.process.kill()
                keys.process.wait()
                log = ClientLog(s)
                wait_for(lambda: s.jack_ports() is not None and "lsp" in log.since(0), 10,
                         "jack_evmon")
                start = log.count()
                time.sleep(WATCHED_SECONDS)
                churned[how.name] = [name for name, count in
                                     collections.Counter(log.since(start)).items() if count > 1]
                log.process.kill()
                log.process.wait()
                keys = Keyboard(s)
                try:
                    wait_for(lambda: connected(s), 10, "the input connected again")
                    reconnected.append(how.name)
                except AssertionError:
                    continue
                time.sleep(0.3)
                keys.send(True, 0, 0x90, after, 90)
                time.sleep(0.2)
                keys.send(True, 0, 0x80, after, 0)
                time.sleep(0.3)

            def input_reconnected():
                assert reconnected == [how.name for how, *_ in RESTARTS], reconnected

            results.check("the input connects again after each restart", input_reconnected)

            def no_client_made_again_and_again():
                assert all(not names for names in churned.values()), churned

            results.check("no client comes again and again while the keyboard is away",
                          no_client_made_again_and_again)

            s.key("F7")
            time.sleep(0.5)
            target = os.path.join(s.folder, "take")
            save_take(s, target, target + ".mid")
            notes = [m for _, m in read_take(target + ".mid") if m[0] & 0xF0 in (0x80, 0x90)]
            started = [m[1] for m in notes if m[0] & 0xF0 == 0x90 and m[2]]

            def held_notes_ended():
                assert [n for _, _, n, _ in RESTARTS if n not in started] == [], describe(notes)
                assert sounding(notes) == set(), describe(notes)
                # Ended when the server went, not by the stop at the end.
                for _, _, held, after in RESTARTS:
                    ends = [i for i, m in enumerate(notes)
                            if m[1] == held and (m[0] & 0xF0 == 0x80 or m[2] == 0)]
                    starts = [i for i, m in enumerate(notes)
                              if m[1] == after and m[0] & 0xF0 == 0x90 and m[2]]
                    assert ends and (not starts or ends[0] < starts[0]), describe(notes)

            def notes_after_the_return_recorded():
                assert [n for *_, n in RESTARTS if n not in started] == [], describe(notes)

            results.check("every note held when the server went is ended in the take",
                          held_notes_ended)
            results.check("the keyboard's notes after the return reach the take",
                          notes_after_the_return_recorded)
        finally:
            s.cleanup()
    return results.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
