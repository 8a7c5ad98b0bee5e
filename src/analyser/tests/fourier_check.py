"""numpy and scipy answers for the analyser's Fourier tests.

  window N        prints, for the five built-in windows in type order, a
                  line of the N + 1 values of the scaled window: scipy's
                  periodic window x 0.5 N / S (S the sum of the N + 1 points
                  of the symmetric window), then that window's last point.
  spectrum DIR    reads w.f32 and x.f32 (N values each), writes expected.f64:
                  2 rfft(w x) packed as DC, Nyquist, re 1, im 1, ...
  four1 DIR       reads data.f32 (nn complex values interleaved), writes
                  expected.f64: ifft(data) x nn, interleaved.
  power DIR       reads x.f32 (N values), writes expected.f64: the N/2 + 1
                  powers |rfft(w x)|^2 sum(w^2) / N, w[i] = sin^2(pi (i + 1) / N).
"""
import os
import sys

import numpy as np
from scipy import signal


def read(folder, name, dtype=np.float32):
    return np.fromfile(os.path.join(folder, name), dtype=dtype).astype(np.float64)


def write(folder, values):
    np.asarray(values, dtype=np.float64).tofile(os.path.join(folder, "expected.f64"))


def main():
    command = sys.argv[1]
    if command == "window":
        n = int(sys.argv[2])
        for name in ["boxcar", "bartlett", "hann", "hamming", "blackman"]:
            periodic = signal.get_window(name, n, fftbins=True)
            symmetric = signal.get_window(name, n + 1, fftbins=False)
            scaled = periodic * 0.5 * n / symmetric.sum()
            print(" ".join(repr(float(v)) for v in list(scaled) + [symmetric[-1]]))
    elif command == "spectrum":
        folder = sys.argv[2]
        w, x = read(folder, "w.f32"), read(folder, "x.f32")
        # The product is formed in single precision, as the sinks do.
        y = (w.astype(np.float32) * x.astype(np.float32)).astype(np.float64)
        X = 2 * np.fft.rfft(y)
        n = len(x)
        packed = [X[0].real, X[n // 2].real]
        for k in range(1, n // 2):
            packed += [X[k].real, X[k].imag]
        write(folder, packed)
    elif command == "four1":
        folder = sys.argv[2]
        d = read(folder, "data.f32")
        z = d[0::2] + 1j * d[1::2]
        r = np.fft.ifft(z) * len(z)
        out = np.empty(2 * len(z))
        out[0::2], out[1::2] = r.real, r.imag
        write(folder, out)
    elif command == "power":
        folder = sys.argv[2]
        x = read(folder, "x.f32")
        n = len(x)
        w = np.sin(np.pi * (np.arange(n) + 1) / n) ** 2
        write(folder, np.abs(np.fft.rfft(w * x)) ** 2 * np.sum(w ** 2) / n)
    else:
        sys.exit("unknown command " + command)


main()
