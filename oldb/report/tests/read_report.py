"""Prints what a spreadsheet reader sees in a report workbook, as JSON: every sheet's
name and rows (values as the reader gives them)."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
sheets = []
for ws in book.worksheets:
    rows = [[c for c in row] for row in ws.iter_rows(values_only=True)]
    sheets.append({"name": ws.title, "rows": rows})
json.dump(sheets, sys.stdout, default=str)
