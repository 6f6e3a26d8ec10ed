#!/usr/bin/env python3
"""Prints a workbook as JSON, as a spreadsheet reader sees it: the files
its package holds, and for each sheet its frozen cell, column widths and
every row's cells. A cell is its value
as stored (dates as "date:ISO"), or {"formula", "value", "format"} for a
formula, whose value is the one the file carries."""
import datetime
import json
import sys
import zipfile

import openpyxl


def cell_out(cell, cached):
    value = cell.value
    if isinstance(value, str) and cell.data_type == "f":
        return {"formula": value, "value": cached.value, "format": cell.number_format}
    if isinstance(value, datetime.datetime):
        return "date:" + value.isoformat()
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return {"number": value, "format": cell.number_format}
    return value


def main(path):
    formulas = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    sheets = []
    for ws in formulas.worksheets:
        cached = values[ws.title]
        rows = []
        for row in ws.iter_rows():
            rows.append([cell_out(c, cached[c.coordinate]) for c in row])
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
        sheets.append({"name": ws.title, "freeze": ws.freeze_panes, "widths": widths, "rows": rows})
    with zipfile.ZipFile(path) as package:
        parts = package.namelist()
    json.dump({"parts": parts, "sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
