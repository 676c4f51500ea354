#!/usr/bin/env python3
"""The engine's layers use only the layers below them.

Each layer folder may include the public headers of its own layer and of the
layers it uses, and no other; a public header may include only the public
headers of its layer's uses. (Internal headers are kept apart by the include
paths each layer's target is built with.)

    layers_test.py PICTURE_DIR
"""
import pathlib
import re
import sys
import unittest

PICTURE = None

# Each layer: its public header, and the layers it may use.
LAYERS = {
    "engine": ("picture.h", []),
    "value": ("value.h", ["engine"]),
    "field": ("field.h", ["value", "engine"]),
    "checker": ("checker.h", ["value", "engine"]),
    "lint": ("lint.h", ["value", "engine"]),
    "regex": ("regex.h", ["engine"]),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*<picmask/([^>]+)>', re.MULTILINE)


def allowed_headers(layer):
    header, uses = LAYERS[layer]
    return {"export.h", header, *(LAYERS[used][0] for used in uses)}


class Layers(unittest.TestCase):
    def test_every_source_folder_is_a_layer(self):
        folders = {path.name for path in PICTURE.iterdir()
                   if path.is_dir() and any(path.glob("*.cpp"))}
        self.assertEqual(folders - {"tests"}, set(LAYERS))

    def test_sources_include_only_their_own_and_lower_public_headers(self):
        for layer in LAYERS:
            for source in sorted((PICTURE / layer).glob("*.[ch]*")):
                for header in INCLUDE.findall(source.read_text()):
                    with self.subTest(source=str(source.relative_to(PICTURE)), header=header):
                        self.assertIn(header, allowed_headers(layer))

    def test_public_headers_include_only_lower_ones(self):
        for layer, (header, _) in LAYERS.items():
            text = (PICTURE / "include" / "picmask" / header).read_text()
            for included in INCLUDE.findall(text):
                with self.subTest(header=header, included=included):
                    self.assertIn(included, allowed_headers(layer) - {header})

    def test_the_check_sees_includes(self):
        # The pattern finds what it is meant to, so that the tests above can fail.
        self.assertEqual(INCLUDE.findall('#include <picmask/value.h>\n #  include <picmask/lint.h>'),
                         ["value.h", "lint.h"])


if __name__ == "__main__":
    PICTURE = pathlib.Path(sys.argv.pop(1))
    unittest.main()
