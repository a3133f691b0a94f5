"""File connections from chosen loopback addresses, for the file server's tests.

    with connect("127.0.0.2") as s:
        names = [item[0] for item in listing(s)]
        content = fetch(s, "texture.png")
"""

import socket
import time

from wire import read_sexp, receive_frame, send_frame
from worldclient import FILE_PORT


def connect(address, receive_buffer=None):
    """A file connection from the loopback address `address` (every 127.x.y.z
    is one); `receive_buffer` shrinks its receive buffer."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.bind((address, 0))
    s.settimeout(10)
    s.connect(("127.0.0.1", FILE_PORT))
    return s


def listing(s, timeout=10):
    return read_sexp(receive_frame(s, timeout).decode("latin-1"))


def fetch(s, name, timeout=10):
    send_frame(s, name)
    return receive_frame(s, timeout)


def wait_for_close(s, most):
    """(moment, bytes): when the server ended the stream, as time.monotonic(),
    and how many bytes came before; moment None if it did not end within
    `most` seconds."""
    deadline = time.monotonic() + most
    received = 0
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return None, received
        s.settimeout(left)
        try:
            data = s.recv(1 << 20)
        except socket.timeout:
            return None, received
        except ConnectionResetError:
            return time.monotonic(), received
        if not data:
            return time.monotonic(), received
        received += len(data)


def still_open(s):
    """True if the server has not ended the stream (nothing is read)."""
    s.settimeout(0)
    try:
        return s.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False
