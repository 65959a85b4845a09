#!/usr/bin/env python3
"""Times one product of two random integers of D and E digits (E = D when
omitted) with Python's decimal module (libmpdec), conversions from and to
decimal strings included, at a precision that holds the exact product.

    decimal_product.py D [E]
"""
import decimal
import random
import sys
import time


# Byte b becomes the digit b mod 10: random bytes make random digits with
# no more memory than the digits themselves (a list of one-character strings
# would take eight bytes a digit, more than the product needs).
DIGIT_OF_BYTE = bytes.maketrans(bytes(range(256)), bytes(48 + b % 10 for b in range(256)))


def random_digits(count, rng):
    digits = rng.randbytes(count - 1).translate(DIGIT_OF_BYTE).decode("ascii")
    return rng.choice("123456789") + digits


def main():
    digits = int(sys.argv[1])
    other = int(sys.argv[2]) if len(sys.argv) > 2 else digits
    rng = random.Random(2024)
    a = random_digits(digits, rng)
    b = random_digits(other, rng)
    context = decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)
    decimal.setcontext(context)
    start = time.perf_counter()
    x = decimal.Decimal(a)
    y = decimal.Decimal(b)
    text = str(x * y)
    seconds = time.perf_counter() - start
    assert len(text) in (digits + other - 1, digits + other)
    print(f"decimal {digits} x {other} digits: {seconds:.3f} s")


if __name__ == "__main__":
    main()
