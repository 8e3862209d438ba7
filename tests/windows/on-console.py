#!/usr/bin/env python3
"""Runs a command on a new terminal (a pseudo-terminal 200 columns wide, so
that no line wraps) and writes what reached the terminal to standard output
byte for byte, then exits with the command's status.

    on-console.py COMMAND [ARGUMENT...]

Under wine, a program on a terminal gets a console whose text reaches the
terminal in the terminal's encoding."""
import fcntl
import os
import pty
import select
import struct
import sys
import termios

pid, terminal = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    os.execvp(sys.argv[1], sys.argv[1:])

out = sys.stdout.buffer
status = None
while True:
    ready, _, _ = select.select([terminal], [], [], 0.1)
    if ready:
        try:
            data = os.read(terminal, 65536)
        except OSError:  # every program on the terminal has closed it
            data = b""
        if data:
            out.write(data)
            continue
        break
    # The command has ended and nothing more came within a tenth of a second
    # (a process it left behind may hold the terminal open).
    if status is not None:
        break
    ended, waited = os.waitpid(pid, os.WNOHANG)
    if ended:
        status = waited
if status is None:
    status = os.waitpid(pid, 0)[1]
out.flush()
sys.exit(os.waitstatus_to_exitcode(status))
