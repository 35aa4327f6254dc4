"""The installation's three secret texts, obtained at run time and never shown.

They are unmasked from the win32 build's own settings with the native admin
tool, so the bench checks exactly what that build of the launcher holds; or
they are the texts a test configured a launcher with itself. Anything
printed goes through `redact` first.
"""

import re
import subprocess
from pathlib import Path

SETTINGS = ("ZELMORA_MASK_KEY", "ZELMORA_MASK_FILLER", "ZELMORA_MASKED_WORKGROUP",
            "ZELMORA_MASKED_USER", "ZELMORA_MASKED_PASSWORD")


class SecretError(RuntimeError):
    pass


def read_cache(cache_path):
    values = {}
    for line in Path(cache_path).read_text(errors="replace").splitlines():
        match = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


class Secrets:
    """Plain workgroup file name, user name and password of one build."""

    def __init__(self, win32_dir, admin_tool):
        cache = read_cache(Path(win32_dir) / "CMakeCache.txt")
        missing = [name for name in SETTINGS if name not in cache]
        if missing:
            raise SecretError("the win32 build's cache lacks %s" % ", ".join(missing))
        key, filler = cache["ZELMORA_MASK_KEY"], cache["ZELMORA_MASK_FILLER"]
        self._values = {}
        for role, setting in (("workgroup", "ZELMORA_MASKED_WORKGROUP"),
                              ("user", "ZELMORA_MASKED_USER"),
                              ("password", "ZELMORA_MASKED_PASSWORD")):
            proc = subprocess.run(
                [str(admin_tool), "unmask", "--key", key, "--filler", filler,
                 cache[setting]],
                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if proc.returncode != 0:
                # stderr names the problem, never the value.
                raise SecretError("zelmora-admin could not unmask %s: %s"
                                  % (setting, proc.stderr.decode(errors="replace").strip()))
            self._values[role] = proc.stdout.decode("utf-8").rstrip("\r\n")

    @classmethod
    def known(cls, workgroup, user, password):
        """The secrets a test chose itself (it configured the launcher)."""
        secrets = cls.__new__(cls)
        secrets._values = {"workgroup": workgroup, "user": user, "password": password}
        return secrets

    def __repr__(self):
        return "<Secrets (hidden)>"

    @property
    def workgroup(self):
        return self._values["workgroup"]

    @property
    def user(self):
        return self._values["user"]

    @property
    def password(self):
        return self._values["password"]

    def redact(self, text):
        """`text` with every secret replaced by its placeholder."""
        if text is None:
            return None
        pairs = sorted(((value, "<%s>" % role) for role, value in self._values.items()
                        if value), key=lambda pair: -len(pair[0]))
        for value, placeholder in pairs:
            text = text.replace(value, placeholder)
        return text

    def contains_any(self, text):
        return any(value and value in (text or "") for value in self._values.values())
