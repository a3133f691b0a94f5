"""16-bit WAV files with the Python standard library, for the build's sound
generators (worlds/) and the tests alike."""

import wave


def write_16bit(path, channels, rate, frames):
    """A WAV file of 16-bit little-endian `frames` (bytes, channels interleaved)."""
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
