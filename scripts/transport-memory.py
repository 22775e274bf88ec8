#!/usr/bin/env python3
"""What hostile peers cost the transport's server side in memory.

Starts the stand-in agent (tools/VmAgentStandIn) on a private pipe, lets
PEERS clients at once greet it and send one request document of ELEMENTS
small elements as zlib frames (traffic method 3, the cheapest to send), then
lets them go, and reports the agent's peak resident memory and its resident
memory each few seconds for a minute after they left.

    scripts/transport-memory.py build/release/tools/VmAgentStandIn [PEERS [ELEMENTS]]

The goal: a peak of at most 256 MB with 30 peers, and under 64 MB within a
minute of their leaving.

With --cycles, CYCLES clients one after another connect, greet and close
(the agent sees each peer close its end), and the agent's open descriptors
and resident memory are reported every second while they come and until
its descriptors are back where they started (at most 30 s after):

    scripts/transport-memory.py build/release/tools/VmAgentStandIn --cycles [CYCLES]
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

DECLARATION = b'<?xml version="1.0"?>'


def document(body):
    return DECLARATION + b"<Xml><Header></Header><Body>" + body + b"</Body></Xml>"


REQUEST = document(
    b"<ClientConnectionRequest><cookies>4294967295</cookies><hostName>peer</hostName><version>1.0</version>"
    b"<productVersion>5.7.801.0</productVersion><UnicodeSupport>true</UnicodeSupport>"
    b"<versionEx>3</versionEx></ClientConnectionRequest>")


def read_document(peer):
    text = b""
    while b"</Xml>" not in text:
        byte = peer.recv(1)
        if not byte:
            raise ConnectionError("closed during the greeting")
        text += byte
    return text


def memory_of(pid):
    """The process's resident and peak resident memory in MB."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0]) / 1024
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


def descriptors_of(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def greet(peer, path):
    """Connects and greets: the agent's greeting, our request, its answer."""
    peer.connect(path)
    read_document(peer)
    peer.sendall(REQUEST)
    read_document(peer)


def greet_and_close(path):
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.settimeout(30)
    try:
        greet(peer, path)
    finally:
        peer.close()


def cycles(agent, path, count):
    """Connect-greet-close cycles: the agent's descriptors and memory."""
    def sample(moment):
        rss, _ = memory_of(agent.pid)
        fds = descriptors_of(agent.pid)
        print("  %5.1f s: %5d descriptors, %6.1f MB resident" % (moment, fds, rss))
        return fds, rss

    base_fds, base_rss = descriptors_of(agent.pid), memory_of(agent.pid)[0]
    print("agent before: %d descriptors, %.1f MB resident" % (base_fds, base_rss))
    began = time.time()
    next_sample = began + 1
    peak_fds, peak_rss = base_fds, base_rss
    for _ in range(count):
        greet_and_close(path)
        if time.time() >= next_sample:
            fds, rss = sample(time.time() - began)
            peak_fds, peak_rss = max(peak_fds, fds), max(peak_rss, rss)
            next_sample += 1
    ended = time.time()
    print("%d cycles in %.1f s" % (count, ended - began))
    fds, rss = sample(ended - began)
    peak_fds, peak_rss = max(peak_fds, fds), max(peak_rss, rss)
    while fds > base_fds + 2 and time.time() - ended < 30:
        time.sleep(1)
        fds, rss = sample(time.time() - began)
    print("peak %d descriptors (%d above the start), %.1f MB resident; %d descriptors and %.1f MB %.1f s "
          "after the last close" % (peak_fds, peak_fds - base_fds, peak_rss, fds, rss, time.time() - ended))
    return 0


def flood(path, frames, outcomes, start):
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.settimeout(120)
    try:
        greet(peer, path)
        start.wait()
        for frame in frames:
            peer.sendall(frame)
        outcomes.append("sent")
    except OSError as error:
        outcomes.append("refused (%s)" % error.__class__.__name__)
    finally:
        peer.close()


def zlib_frames(elements):
    """One request document of that many small elements as zlib frames."""
    body = (b'<XmlRpcRequest iid="{386DCAD2-B7CB-48AE-B187-88B0A898A805}" method="Nothing" reqID="1" '
            b'timeout="10000">' + b"<a></a>" * elements + b"</XmlRpcRequest>")
    plain = document(body)
    frames = [b"<packet>" + zlib.compress(plain[at:at + 8192], 9) + b"</packet>"
              for at in range(0, len(plain), 8192)]
    print("document: %d elements, %.2f MB plain, %.1f KB as %d zlib frames"
          % (elements, len(plain) / 2**20, sum(map(len, frames)) / 1024, len(frames)))
    return frames


def flood_and_leave(agent, path, peers, frames):
    """PEERS peers at once send the frames: the agent's memory."""
    rss, _ = memory_of(agent.pid)
    print("agent before: %.1f MB resident" % rss)
    outcomes = []
    start = threading.Event()
    threads = [threading.Thread(target=flood, args=(path, frames, outcomes, start)) for _ in range(peers)]
    for thread in threads:
        thread.start()
    time.sleep(0.5)
    began = time.time()
    start.set()
    for thread in threads:
        thread.join()
    rss, peak = memory_of(agent.pid)
    print("%d peers at once (%s) in %.1f s: peak %.1f MB resident, %.1f MB as they left"
          % (peers, ", ".join(sorted(set(outcomes))), time.time() - began, peak, rss))
    left = time.time()
    for wait in (1, 5, 10, 20, 30, 60):
        time.sleep(max(0, left + wait - time.time()))
        rss, _ = memory_of(agent.pid)
        print("  %2d s after: %.1f MB resident" % (wait, rss))
    ok = peak <= 256 and rss < 64
    print("goal (peak <= 256 MB, < 64 MB within a minute): %s" % ("met" if ok else "NOT met"))
    return 0 if ok else 1


def arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("agent", help="the stand-in agent, tools/VmAgentStandIn of a build")
    parser.add_argument("peers", nargs="?", type=int, default=30, help="peers at once (default 30)")
    parser.add_argument("elements", nargs="?", type=int, default=990000,
                        help="elements of each peer's document (default 990000)")
    parser.add_argument("--cycles", nargs="?", type=int, const=3000, metavar="CYCLES",
                        help="connect-greet-close cycles instead (default 3000)")
    return parser.parse_args()


def main():
    options = arguments()
    agent_path = options.agent
    if options.cycles is not None:
        measure = lambda agent, path: cycles(agent, path, options.cycles)
    else:
        frames = zlib_frames(options.elements)
        measure = lambda agent, path: flood_and_leave(agent, path, options.peers, frames)

    with tempfile.TemporaryDirectory(prefix="vm-memory-") as folder:
        os.chmod(folder, 0o700)
        environment = dict(os.environ, VM_PIPE_DIR=folder)
        agent = subprocess.Popen([agent_path, "memory"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=environment)
        try:
            if agent.stdout.readline().strip() != b"ready":
                print("the agent did not start")
                return 1
            return measure(agent, os.path.join(folder, "memory"))
        finally:
            agent.stdin.close()
            agent.wait(timeout=60)


if __name__ == "__main__":
    sys.exit(main())
