#!/usr/bin/env python3
"""Generates the repository tree that bench/analyze.sh measures.

200,000 empty files in about 20,000 folders: 150,000 of them below
node_modules folders at several depths (a package's own node_modules
included), the other 50,000 in a source tree with .js, .go and .py files
among other kinds. The tree is the same on every run.
"""
import os
import sys

FILES_PER_FOLDER = 10
SOURCE_EXTENSIONS = [".js", ".go", ".py", ".md", ".txt", ".json", ".java", ".cs", ".yaml", ".png"]
PACKAGE_EXTENSIONS = [".js", ".json", ".md", ".ts", ".map", ".js", ".cjs", ".d.ts", ".txt", ".py"]
NODE_MODULES_ROOTS = ["node_modules", "apps/web/node_modules", "services/api/tools/lint/node_modules"]
PACKAGES_PER_ROOT = 1000


def folders():
    """Yields (folder, extensions) for every folder that holds files."""
    for a in range(50):
        yield f"src/a{a:02d}", SOURCE_EXTENSIONS
        for b in range(99):
            yield f"src/a{a:02d}/b{b:02d}", SOURCE_EXTENSIONS
    for root in NODE_MODULES_ROOTS:
        for p in range(PACKAGES_PER_ROOT):
            package = f"{root}/pkg{p:04d}"
            for sub in ("", "/lib", "/dist", "/node_modules", f"/node_modules/dep{p:04d}"):
                yield package + sub, PACKAGE_EXTENSIONS


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_analyze_tree.py DIRECTORY")
    target = sys.argv[1]
    marker = os.path.join(target, ".generated")
    if os.path.exists(marker):
        return
    files = dirs = 0
    for folder, extensions in folders():
        path = os.path.join(target, folder)
        os.makedirs(path, exist_ok=True)
        dirs += 1
        for i in range(FILES_PER_FOLDER):
            open(os.path.join(path, f"f{i}{extensions[i]}"), "w").close()
            files += 1
    for name in ("LICENSE", "README.md", ".gitignore", "Dockerfile"):
        open(os.path.join(target, name), "w").close()
        files += 1
    os.makedirs(os.path.join(target, ".git"), exist_ok=True)
    with open(marker, "w") as out:
        out.write(f"{files} files in {dirs} folders with files\n")


if __name__ == "__main__":
    main()
