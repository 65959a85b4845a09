#!/usr/bin/env python3
"""Checks a product file against its two operand files by residues.

Usage: tools/residue_check.py A_FILE B_FILE PRODUCT_FILE

Each file holds a decimal integer as fftmul reads and writes them: optional
white space, an optional sign, digits, optional white space. The three are
read as streams, a megabyte at a time, and reduced modulo three primes of
about 2^62 that fftmul's own check does not use; no Python integer larger
than a few thousand digits is ever made, so files of billions of digits take
only the time of reading them. Prints one line, "ok" and the digits counted,
and exits 0 when A * B agrees with PRODUCT modulo every prime (and in sign);
exits 1 on a mismatch, 2 on a file that is no decimal integer.
"""

import sys

# Primes near 2^62 and 2^64 other than the 2^61 - c of driver/core/verify.cpp,
# so that the two checks share no modulus.
PRIMES = (4611686018427387847, 18446744073709551557, 1000000000000000003)

READ_BYTES = 1 << 20
# int() of a decimal string is fast below the interpreter's limit of 4300
# digits; the digits are taken in runs of this many.
RUN = 4000
SPACE = b" \t\n\v\f\r"
DIGITS = b"0123456789"


def is_prime(n):
    """Miller-Rabin with the bases that decide every n below 3.3 * 10^24."""
    if n < 2:
        return False
    small = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41)
    for p in small:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in small:
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


class NotAnInteger(Exception):
    pass


def residues(path):
    """The sign, the number of digits and the residues of the integer in path."""
    scale = [pow(10, RUN, p) for p in PRIMES]
    r = [0] * len(PRIMES)
    count = 0
    negative = False
    state = "start"  # start, digits, end
    pending = b""

    def take(digits):
        nonlocal pending, count
        digits = pending + digits
        whole = len(digits) - len(digits) % RUN
        for at in range(0, whole, RUN):
            v = int(digits[at : at + RUN])
            for i, p in enumerate(PRIMES):
                r[i] = (r[i] * scale[i] + v) % p
        pending = digits[whole:]
        count += whole

    with open(path, "rb") as f:
        while True:
            block = f.read(READ_BYTES)
            if not block:
                break
            if state == "start":
                block = block.lstrip(SPACE)
                if not block:
                    continue
                if block[:1] in (b"+", b"-"):
                    negative = block[:1] == b"-"
                    block = block[1:]
                state = "digits"
                if not block:
                    continue
            if state == "digits":
                rest = block.translate(None, DIGITS)
                if not rest:
                    take(block)
                    continue
                end = block.index(rest[:1])
                take(block[:end])
                block = block[end:]
                state = "end"
            if block.strip(SPACE):
                raise NotAnInteger(f"{path}: not a decimal integer")
    if pending:
        v = int(pending)
        for i, p in enumerate(PRIMES):
            r[i] = (r[i] * pow(10, len(pending), p) + v) % p
        count += len(pending)
    if count == 0:
        raise NotAnInteger(f"{path}: no digits")
    zero = all(x == 0 for x in r)  # a non-zero number is no multiple of all three
    return negative and not zero, count, r, zero


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    assert all(is_prime(p) for p in PRIMES)
    try:
        a_negative, a_count, ra, a_zero = residues(argv[1])
        b_negative, b_count, rb, b_zero = residues(argv[2])
        p_negative, p_count, rp, _ = residues(argv[3])
    except NotAnInteger as e:
        print(e, file=sys.stderr)
        return 2
    want_negative = a_negative != b_negative and not (a_zero or b_zero)
    for i, p in enumerate(PRIMES):
        if ra[i] * rb[i] % p != rp[i]:
            print(f"mismatch: A * B and the product differ modulo {p}")
            return 1
    if want_negative != p_negative:
        print("mismatch: the product has the wrong sign")
        return 1
    print(f"ok: {a_count} x {b_count} digits give {p_count}, checked modulo {len(PRIMES)} primes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
