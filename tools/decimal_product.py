#!/usr/bin/env python3
"""One product with Python's decimal module (libmpdec), at a precision that
holds the exact product.

    decimal_product.py D [E]           two random integers of D and E digits (E = D
                                       when omitted); prints the seconds
    decimal_product.py FILE_A FILE_B   the operands from files; prints the product on
                                       standard output and the seconds on standard error

The seconds run from the conversion of the random operands' strings, or from
reading the files, to the printed product string.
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


def setup():
    context = decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)
    decimal.setcontext(context)


def from_files(path_a, path_b):
    setup()
    start = time.perf_counter()
    with open(path_a) as f:
        a = f.read()
    with open(path_b) as f:
        b = f.read()
    text = str(decimal.Decimal(a) * decimal.Decimal(b))
    sys.stdout.write(text)
    sys.stdout.write("\n")
    sys.stdout.flush()
    seconds = time.perf_counter() - start
    print(f"decimal files: {seconds:.3f} s", file=sys.stderr)


def random_operands(digits, other):
    rng = random.Random(2024)
    a = random_digits(digits, rng)
    b = random_digits(other, rng)
    setup()
    start = time.perf_counter()
    x = decimal.Decimal(a)
    y = decimal.Decimal(b)
    text = str(x * y)
    seconds = time.perf_counter() - start
    assert len(text) in (digits + other - 1, digits + other)
    print(f"decimal {digits} x {other} digits: {seconds:.3f} s")


def main():
    if len(sys.argv) == 3 and not (sys.argv[1].isdigit() and sys.argv[2].isdigit()):
        from_files(sys.argv[1], sys.argv[2])
    else:
        digits = int(sys.argv[1])
        random_operands(digits, int(sys.argv[2]) if len(sys.argv) > 2 else digits)


if __name__ == "__main__":
    main()
