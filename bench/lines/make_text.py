#!/usr/bin/python3
"""Writes a deterministic text of N lines (about 50 bytes each): words, numbers, repeated lines
and e-mail addresses in free text. Usage: make_text.py LINES OUT"""
import random
import sys

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike "
         "november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee "
         "zulu Error Warning connection timeout request").split()
DOMAINS = ["example.com", "mail.example.org", "hotmail.com", "outlook.co.uk", "live.fr",
           "corp.example.net", "gmail.com", "yahoo.co.jp", "uni.edu", "shop.io"]


def line(rng):
    kind = rng.random()
    if kind < 0.15:
        user = rng.choice(WORDS).lower() + str(rng.randrange(100000))
        return "contact %s@%s about %s %s" % (user, rng.choice(DOMAINS), rng.choice(WORDS),
                                             rng.choice(WORDS))
    if kind < 0.30:
        return "%.3f" % rng.uniform(-1e6, 1e6)
    return " ".join(rng.choice(WORDS) for _ in range(rng.randrange(5, 13)))


def main():
    count, out = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(8)
    recent = []
    with open(out, "w") as f:
        for i in range(count):
            if recent and rng.random() < 0.25:
                text = rng.choice(recent)
            else:
                text = line(rng)
                recent.append(text)
                if len(recent) > 5000:
                    recent[rng.randrange(len(recent))] = recent.pop()
            f.write(text + "\n")


if __name__ == "__main__":
    main()
