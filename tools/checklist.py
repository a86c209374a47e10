"""The checks of our test scripts: each printed as it is made, "ok" or "FAILED", and a last line
for the subject; the script's exit status is 1 when any check failed."""


class Checks:
    """Call with (ok, what) for each check; it returns ok, so a script can stop where later
    checks would mean nothing. name_each puts the subject in front of every line."""

    def __init__(self, subject="", name_each=False):
        self.subject = subject
        self.name_each = name_each
        self.failures = []

    def __call__(self, ok, what):
        line = f"{self.subject}: {what}" if self.name_each else what
        print(("ok     " if ok else "FAILED ") + line, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def result(self, subject=None):
        """Prints the last line, for `subject` (the one given at the start unless named here),
        and returns the exit status."""
        subject = self.subject if subject is None else subject
        print(f"{subject}: {'passed' if not self.failures else 'FAILED: ' + '; '.join(self.failures)}")
        return 1 if self.failures else 0
