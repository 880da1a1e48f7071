"""The closing block the Python test scripts share: each check passes or
fails with its messages; at the end every failure is printed on a "FAIL"
line, then "WHAT: N passed, N failed", and the exit code is 1 when a check
failed or none was made.

    tally = Tally("pascal unit")
    tally.check(got == want, f"{name}: declared {got}, exported {want}")
    tally.check(problems)          # a list of messages: passed when empty
    sys.exit(tally.done())
"""


class Tally:
    def __init__(self, what):
        self.what, self.passed, self.fails = what, 0, []

    def check(self, ok, message=None):
        """One check. ok is a truth value with its message, or, alone, the
        check's problems: a message or a list of them, none when it passed.
        Returns whether it passed."""
        if message is not None:
            problems = [] if ok else [message]
        elif isinstance(ok, str):
            problems = [ok] if ok else []
        else:
            problems = list(ok or [])
        if problems:
            self.fails.append(problems)
        else:
            self.passed += 1
        return not problems

    def fail(self, message):
        """A check that failed."""
        self.check(False, message)

    def done(self):
        """Prints the failures and the tally; returns the exit code."""
        if not self.passed and not self.fails:
            self.fail("nothing was checked")
        for problems in self.fails:
            for p in problems:
                print("FAIL", p)
        print(f"{self.what}: {self.passed} passed, {len(self.fails)} failed")
        return 1 if self.fails else 0
