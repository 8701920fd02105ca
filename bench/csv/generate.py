#!/usr/bin/python3
"""Writes a CSV of N rows and 10 columns (about 111 bytes a row) for the csv_page benchmark."""
import random
import sys

path, rows = sys.argv[1], int(sys.argv[2])
random.seed(42)
cities = ["Berlin", "Paris", "Madrid", "Rome", "Vienna", "Oslo", "Lisbon", "Prague", "Dublin", "Athens"]
statuses = ["active", "pending", "closed", "new"]
names = ["ann", "bob", "cyd", "dee", "eve", "fay", "gus", "hal", "ivy", "jon", "kim", "lou"]
with open(path, "w", buffering=1 << 24) as out:
    out.write("id,name,email,city,country,status,amount,date,phone,notes\n")
    batch = []
    for i in range(rows):
        n = names[i % 12] + str(i % 997)
        batch.append(
            f"{i},{n.title()},{n}@example.org,{cities[random.randrange(10)]},de,"
            f"{statuses[i % 4]},{random.randrange(100000) / 100:.2f},2024-{i % 12 + 1:02d}-{i % 28 + 1:02d},"
            f"+49 30 {i % 10000000:07d},note number {i % 1000} for this row\n")
        if len(batch) == 100000:
            out.write("".join(batch))
            batch.clear()
    out.write("".join(batch))
