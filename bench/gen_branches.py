#!/usr/bin/env python3
"""Writes a git fast-import stream of a history with tags off the main line,
the same for the same arguments.

  gen_branches.py side COMMITS SIDE
      A main line of COMMITS conventional commits with a tag on every second
      commit (v1.1.0, v1.2.0, ...) and, at every tenth release, SIDE times, a
      one-commit side branch from the tagged commit carrying a patch tag
      (v1.10.1 on a branch from v1.10.0).
  gen_branches.py maintenance COMMITS TAGS BRANCHES BRANCH_TAGS
      About COMMITS commits: a main line whose pull requests are merged with
      merge commits, TAGS tags in all, of which BRANCHES times BRANCH_TAGS sit
      on long-lived maintenance branches forked at main-line releases.
"""
import random
import sys

rng = random.Random(42)
out = sys.stdout
mark = 0
when = 1577836800


def data(text):
    raw = text.encode()
    out.write(f"data {len(raw)}\n")
    out.write(text)
    out.write("\n")


def message(i):
    kind = rng.random()
    scope = rng.choice("api ui cli core db auth build parser cache".split())
    type_ = rng.choice("feat feat feat fix fix fix fix chore docs refactor perf test ci build style".split())
    text = (f"{rng.choice('update improve rework handle fix add remove'.split())} "
            f"{rng.choice('error retry cache token config request'.split())} handling in commit {i}")
    text = type_ + (f"({scope})" if kind < 0.6 else "") + ": " + text
    if rng.random() < 0.4:
        text += "\n\n" + "\n".join(f"This change touches line {n} of the explanation for commit {i}."
                                   for n in range(2 + rng.randrange(3)))
    if rng.random() < 0.01:
        text += f"\n\nBREAKING CHANGE:\n\nThe {scope} interface changed; callers must migrate."
    return text


def commit(branch, parents, i, text=None):
    """Writes one commit on branch with the given parent marks; returns its mark."""
    global mark, when
    mark += 1
    when += 600
    out.write(f"commit refs/heads/{branch}\nmark :{mark}\n")
    out.write(f"author Dev Eloper <dev@example.com> {when} +0100\n")
    out.write(f"committer Dev Eloper <dev@example.com> {when} +0100\n")
    data(text if text is not None else message(i))
    if parents:
        out.write(f"from :{parents[0]}\n")
        for parent in parents[1:]:
            out.write(f"merge :{parent}\n")
    out.write(f"M 100644 inline src/file{i % 200}.txt\n")
    data(f"content {i} of file {i % 200}")
    return mark


tag_count = 0


def tag(name, target):
    global tag_count
    # Half annotated, half lightweight, as real repositories mix them.
    if tag_count % 2 == 0:
        out.write(f"tag {name}\nfrom :{target}\n")
        out.write(f"tagger Dev Eloper <dev@example.com> {when} +0100\n")
        data(f"Release {name}")
    else:
        out.write(f"reset refs/tags/{name}\nfrom :{target}\n\n")
    tag_count += 1


def side(commits, sides):
    head = None
    for i in range(1, commits + 1):
        head = commit("master", [head] if head else [], i)
        if i % 2 == 0:
            release = i // 2
            tag(f"v1.{release}.0", head)
            if release % 10 == 0 and release // 10 <= sides:
                patch = commit(f"patch-{release}", [head], i, f"fix(core): patch release {release}")
                tag(f"v1.{release}.1", patch)


def maintenance(commits, tags, branches, branch_tags):
    main_tags = tags - branches * branch_tags
    branch_commits = 5
    main_commits = commits - branches * branch_tags * branch_commits
    every = main_commits // main_tags
    forks = []  # (major, minor, mark) of the releases maintenance branches start from
    head = None
    release = 0
    i = 0
    while i < main_commits:
        i += 1
        if i % 10 == 0 and head:
            # A pull request of two commits, merged with a merge commit.
            first = commit(f"pr-{i}", [head], i)
            second = commit(f"pr-{i}", [first], i + 1)
            head = commit("master", [head, second], i, f"Merge pull request #{i} from team/pr-{i}")
            i += 2
        else:
            head = commit("master", [head] if head else [], i)
        if i // every > release and release < main_tags:
            major, minor = 1 + release // 10, release % 10
            tag(f"v{major}.{minor}.0", head)
            if minor == 0 and len(forks) < branches:
                forks.append((major, minor, head))
            release += 1
    for major, minor, base in forks:
        # The branch lives on beside the main line: its patches follow one another.
        tip = base
        for patch in range(1, branch_tags + 1):
            for n in range(branch_commits):
                tip = commit(f"v{major}.{minor}.x", [tip], i + patch * branch_commits + n)
            tag(f"v{major}.{minor}.{patch}", tip)


if __name__ == "__main__":
    shape = sys.argv[1]
    numbers = [int(arg) for arg in sys.argv[2:]]
    if shape == "side":
        side(*numbers)
    else:
        maintenance(*numbers)
    out.write("done\n")
