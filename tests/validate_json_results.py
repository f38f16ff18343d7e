#!/usr/bin/python3
"""Checks every JSON result the e2e tests kept against the converter's schema.

Usage: validate_json_results.py SCHEMA DIR
"""
import json
import pathlib
import sys

import jsonschema


def main():
    schema = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    results = sorted(pathlib.Path(sys.argv[2]).glob("*.json"))
    if not results:
        print("no JSON results were kept: did the e2e tests run?")
        return 1
    bad = 0
    for path in results:
        text = path.read_bytes()
        try:
            value = json.loads(text.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            print(f"{path.name}: no JSON: {error}")
            bad += 1
            continue
        if not text.endswith(b"}\n") or text.count(b"\n") != 1:
            print(f"{path.name}: not one object on one line ending with LF")
            bad += 1
        for error in validator.iter_errors(value):
            print(f"{path.name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
            bad += 1
    print(f"{len(results)} JSON results, {bad} faults")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
