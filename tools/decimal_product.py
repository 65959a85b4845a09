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


def fail(message):
    print(f"decimal_product.py: {message}", file=sys.stderr)
    print("Try 'decimal_product.py --help' for the usage.", file=sys.stderr)
    return 2


def main():
    args = sys.argv[1:]
    if args and args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if not 1 <= len(args) <= 2:
        return fail("takes a digit count D [E], or two operand files")
    if len(args) == 2 and not (args[0].isdigit() or args[1].isdigit()):
        try:
            from_files(args[0], args[1])
        except OSError as e:
            print(f"decimal_product.py: {e.filename}: {e.strerror}", file=sys.stderr)
            return 1
        except decimal.InvalidOperation:
            print("decimal_product.py: an operand file does not hold a decimal integer", file=sys.stderr)
            return 1
        return 0
    if not all(a.isdigit() and int(a) > 0 for a in args):
        return fail(f"digit counts must be positive integers, not {' '.join(args)}")
    digits = int(args[0])
    random_operands(digits, int(args[1]) if len(args) > 1 else digits)
    return 0


if __name__ == "__main__":
    sys.exit(main())
