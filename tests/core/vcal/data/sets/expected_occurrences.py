#!/usr/bin/env python3
"""Writes expected_occurrences.txt: the first year of occurrences of every
series without a zone (no TZ line, local start) in the .vcs files of this
folder, as a calendar at each of seven zones shows them.

Worked out apart from the product, with zoneinfo and dateutil: the file's
local times are the calendar's wall clock; a time the clock skips shows as
the instant it stands for (the clock's time an hour on). Run it again after
changing a file:

    python3 expected_occurrences.py > expected_occurrences.txt
"""
import re
import sys
from datetime import datetime, timedelta, timezone
from itertools import takewhile
from pathlib import Path
from zoneinfo import ZoneInfo

from dateutil import rrule
from dateutil.relativedelta import relativedelta

ZONES = [
    ("tokyo", timezone(timedelta(hours=9))),
    ("plus0530", timezone(timedelta(hours=5, minutes=30))),
    ("berlin", ZoneInfo("Europe/Berlin")),
    ("utc", timezone.utc),
    ("minus0300", timezone(timedelta(hours=-3))),
    ("new_york", ZoneInfo("America/New_York")),
    ("los_angeles", ZoneInfo("America/Los_Angeles")),
]
DAYS = {"MO": rrule.MO, "TU": rrule.TU, "WE": rrule.WE, "TH": rrule.TH, "FR": rrule.FR, "SA": rrule.SA, "SU": rrule.SU}


def unfolded(path):
    """The file's logical lines: folds and quoted-printable soft breaks joined."""
    lines = []
    for raw in path.read_bytes().decode("utf-8", "replace").split("\r\n"):
        if lines and (raw[:1] in (" ", "\t") or lines[-1].endswith("=") and "QUOTED-PRINTABLE" in lines[-1]):
            lines[-1] = (lines[-1][:-1] if lines[-1].endswith("=") else lines[-1]) + raw.lstrip(" \t")
        else:
            lines.append(raw)
    return [line for line in lines if line]


def events(path):
    """(properties, file has a TZ line) of each VEVENT; properties by name, values as written."""
    zoned = []  # one flag per open VCALENDAR
    item = None
    for line in unfolded(path):
        name, _, value = line.partition(":")
        name = name.split(";")[0].upper()
        if name == "BEGIN" and value == "VCALENDAR":
            zoned.append(False)
        elif name == "END" and value == "VCALENDAR":
            zoned.pop()
        elif name == "TZ":
            zoned[-1] = True
        elif name == "BEGIN" and value == "VEVENT":
            item = {}
        elif name == "END" and value == "VEVENT":
            yield item, any(zoned)
            item = None
        elif item is not None:
            item.setdefault(name, []).append(value)


def moment(text):
    """A naive date-time and whether it was written in UTC; a date alone is 00:00."""
    text = text.strip()
    if len(text) == 8:
        return datetime.strptime(text, "%Y%m%d"), False
    return datetime.strptime(text.rstrip("Z"), "%Y%m%dT%H%M%S"), text.endswith("Z")


def rule_of(text, start):
    """A vCalendar 1.0 rule as a dateutil rule from start."""
    tokens = text.split()
    kind, interval = re.fullmatch(r"(D|W|MD|MP|YM)(\d+)", tokens[0]).groups()
    args = {"dtstart": start, "interval": int(interval)}
    end = tokens[-1]
    if end.startswith("#"):
        if int(end[1:]) > 0:
            args["count"] = int(end[1:])
    else:
        until, utc = moment(end)
        assert not utc, "a UTC end in a series without a zone"
        args["until"] = until
    modifiers = tokens[1:-1]
    if kind == "D":
        return rrule.rrule(rrule.DAILY, **args)
    if kind == "W":
        days = [DAYS[m] for m in modifiers] or [start.weekday()]
        return rrule.rrule(rrule.WEEKLY, byweekday=days, **args)
    if kind == "MD":
        days = [int(m.rstrip("+-")) * (-1 if m.endswith("-") else 1) for m in modifiers] or [start.day]
        return rrule.rrule(rrule.MONTHLY, bymonthday=days, **args)
    if kind == "MP":
        position, day = modifiers
        number = int(position.rstrip("+-")) * (-1 if position.endswith("-") else 1)
        return rrule.rrule(rrule.MONTHLY, byweekday=DAYS[day](number), **args)
    months = [int(m) for m in modifiers] or [start.month]
    return rrule.rrule(rrule.YEARLY, bymonth=months, bymonthday=start.day, **args)


def shown(local, zone):
    """The calendar's clock at the instant its wall clock reads local (fold 0)."""
    return local.replace(tzinfo=zone).astimezone(timezone.utc).astimezone(zone).replace(tzinfo=None)


def series(folder):
    for path in sorted(folder.glob("*.vcs")):
        for item, zoned in events(path):
            if zoned or "RRULE" not in item or item["DTSTART"][0].endswith("Z"):
                continue
            start, _ = moment(item["DTSTART"][0])
            yield path.name, item, start, len(item["DTSTART"][0]) == 8


def occurrences(item, start, all_day, zone):
    end = start + relativedelta(years=1)
    found = list(takewhile(lambda o: o < end, rule_of(item["RRULE"][0], start)))
    for line in item.get("EXDATE", []):
        for token in filter(None, (t.strip() for t in line.split(";"))):
            when, utc = moment(token)
            if len(token) == 8:
                found = [o for o in found if o.date() != when.date()]
            elif not utc:
                found = [o for o in found if o != when]
            else:
                # A UTC time names the occurrence at that instant on the
                # calendar's clock; where there is none, the day it names.
                local = when.replace(tzinfo=timezone.utc).astimezone(zone).replace(tzinfo=None)
                if local in found:
                    found.remove(local)
                else:
                    found = [o for o in found if o.date() != when.date()]
    return end, [o if all_day else shown(o, zone) for o in found]


def main():
    folder = Path(__file__).resolve().parent
    out = sys.stdout
    out.write("# Written by expected_occurrences.py: zone, file, title, the year's first and last local\n"
              "# minute (from, to: exclusive), then each occurrence's start as the calendar's clock shows it.\n")
    total = 0
    for label, zone in ZONES:
        for name, item, start, all_day in series(folder):
            end, found = occurrences(item, start, all_day, zone)
            total += len(found)
            times = " ".join(o.strftime("%Y%m%dT%H%M") for o in found)
            out.write(f"{label}\t{name}\t{item['SUMMARY'][0]}\t{start:%Y%m%dT%H%M}\t{end:%Y%m%dT%H%M}\t{times}\n")
    out.write(f"# {total} occurrences\n")


if __name__ == "__main__":
    main()
