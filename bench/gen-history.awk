# Writes a git fast-import stream: a linear history of conventional commits
# with version tags, the same for the same arguments.
#   commits  number of commits
#   tags     number of version tags, spread evenly over the commits
#   gap      commits after the last tag (the newest tag lies gap commits back)
#   long     1: bodies on most commits and of up to 15 lines, as in a busy
#            project's squash-merged pull requests (default 0: short messages)
function pick(list, n,    parts) { split(list, parts, " "); return parts[int(rand() * n) + 1] }
function data(text) { printf "data %d\n%s\n", length(text), text }
function version(i,    major, minor, patch) {
  major = 1 + int(i / 500)
  minor = int(i / 25) % 20
  patch = (i % 25) * 2
  # Pre-releases sit between two releases, as v16.0.0-beta.22 does.
  if (i % 10 == 3) return sprintf("v%d.%d.%d-beta.%d", major, minor, patch + 1, i % 7)
  return sprintf("v%d.%d.%d", major, minor, patch)
}
function message(i,    kind, type, scope, text, lines, n) {
  kind = rand()
  if (kind < 0.05) return sprintf("Merge pull request #%d from team/branch-%d", i, i)
  type = pick("feat feat feat fix fix fix fix chore docs refactor perf test ci build style", 15)
  scope = pick("api ui cli core db auth build parser cache", 9)
  text = sprintf("%s %s handling of %s in %s", pick("update improve rework handle fix add remove", 7),
                 pick("error retry cache token config request", 6), pick("large empty unicode nested", 4),
                 pick("requests responses sessions files", 4))
  text = type (rand() < 0.6 ? "(" scope ")" : "") (rand() < 0.01 ? "!" : "") ": " text
  if (rand() < (long ? 0.8 : 0.4)) {
    n = long ? 3 + int(rand() * 13) : 2 + int(rand() * 3)
    text = text "\n"
    for (lines = 0; lines < n; lines++)
      text = text sprintf("\nThis change touches the %s path, line %d of the explanation for commit %d.",
                          pick("read write sync async", 4), lines, i)
  }
  if (rand() < 0.02) text = text "\n\nBREAKING CHANGE:\n\nThe " scope " interface changed; callers must migrate."
  if (rand() < 0.2) text = text "\n\nCloses #" (1000 + i)
  return text
}
BEGIN {
  srand(42)
  tagged = commits - gap
  next_tag = 0
  for (i = 1; i <= commits; i++) {
    when = 1577836800 + i * 600
    print "commit refs/heads/master"
    print "mark :" i
    printf "author Dev Eloper <dev@example.com> %d +0100\n", when
    printf "committer Dev Eloper <dev@example.com> %d +0100\n", when
    data(message(i))
    printf "M 100644 inline src/file%d.txt\n", i % 200
    data(sprintf("content %d of file %d", i, i % 200))
    # Tag k goes on commit round((k + 1) * tagged / tags).
    while (next_tag < tags && int((next_tag + 1) * tagged / tags) == i) {
      name = version(next_tag)
      if (next_tag % 2 == 0) {
        print "tag " name
        print "from :" i
        printf "tagger Dev Eloper <dev@example.com> %d +0100\n", when
        data("Release " name)
      } else {
        print "reset refs/tags/" name
        print "from :" i
        print ""
      }
      next_tag++
    }
  }
}
