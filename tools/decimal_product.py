#!/usr/bin/env python3
"""One product with Python's decimal module (libmpdec), at a precision that
holds the exact product.

    decimal_product.py DIGITS          two random D-digit operands; prints the seconds
    decimal_product.py FILE_A FILE_B   the operands from files; prints the product on
                                       standard output and the seconds on standard error

The seconds run from reading the operands (or, for random ones, from the
conversion of their strings) to the printed product string.
"""
import decimal
import random
import sys
import time


def random_digits(count, rng):
    digits = "".join(rng.choices("0123456789", k=count - 1))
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


def random_operands(digits):
    rng = random.Random(2024)
    a = random_digits(digits, rng)
    b = random_digits(digits, rng)
    setup()
    start = time.perf_counter()
    x = decimal.Decimal(a)
    y = decimal.Decimal(b)
    text = str(x * y)
    seconds = time.perf_counter() - start
    assert len(text) in (2 * digits - 1, 2 * digits)
    print(f"decimal {digits} digits: {seconds:.3f} s")


def main():
    if len(sys.argv) == 3:
        from_files(sys.argv[1], sys.argv[2])
    else:
        random_operands(int(sys.argv[1]))


if __name__ == "__main__":
    main()
