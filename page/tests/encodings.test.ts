import assert from "node:assert/strict";
import { test } from "node:test";
import { defaultEncoding, displayName, encodingFromReply, encodings, isWireName } from "../src/encodings";

test("the eight wire names, in order, with their display names", () => {
  assert.deepEqual(
    encodings.map((row) => [row.wireName, row.displayName]),
    [
      ["utf8", "UTF-8"],
      ["utf8-bom", "UTF-8 with BOM"],
      ["utf16-le", "UTF-16 LE"],
      ["utf16-le-bom", "UTF-16 LE with BOM"],
      ["utf16-be", "UTF-16 BE"],
      ["utf16-be-bom", "UTF-16 BE with BOM"],
      ["windows-1252", "Windows-1252"],
      ["iso-8859-1", "ISO-8859-1"],
    ],
  );
  assert.equal(defaultEncoding, "utf8");
});

test("wire names match exactly", () => {
  for (const value of ["UTF8", "utf-8", " utf8", "latin1", "", 1, null, undefined]) {
    assert.equal(isWireName(value), false, String(value));
  }
  assert.equal(isWireName("iso-8859-1"), true);
  assert.equal(displayName("utf16-be-bom"), "UTF-16 BE with BOM");
});

test("an encoding in a reply falls back when it is not a wire name", () => {
  assert.equal(encodingFromReply("windows-1252"), "windows-1252");
  assert.equal(encodingFromReply(undefined), "utf8");
  assert.equal(encodingFromReply("cp1252", "utf16-le"), "utf16-le");
});
