"""The spreadsheet report of an optimised scenario, written by a child interpreter.

The desktop program's report dialog runs this file as a script::

    python3 reports.py PROJECT TREE_ID SCENARIO_ID [OUTPUT]

and reads what it prints, one line each: ``PROGRESS: <percent>``, ``INFO: <text>``,
then ``SUCCESS: ...`` with exit status 0, or ``ERROR: <text>`` with exit status 1.

The report is the one the project database writes into the scenario's result folder
(``pyoldb.exportResult``); with OUTPUT a copy of it is put there as well. OUTPUT is a
name the program chose beside the project: the copy shows nobody more than the project
file does.
"""

import os
import shutil
import stat
import sys
import tempfile

import pyoldb

# As the project database makes names safe for the result folders: a component plus
# ".xlsx" stays well under the usual limit of 255 bytes.
_MAX_COMPONENT = 200


def _say(kind, text):
    print("%s: %s" % (kind, text), flush=True)


def _fnv1a32(data):
    h = 2166136261
    for byte in data:
        h ^= byte
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def safe_path_component(name):
    """The folder or file name the project database gives ``name`` on disk."""
    out = bytearray()
    changed = False
    for char in name:
        encoded = char.encode("utf-8", "surrogateescape")
        code = ord(char)
        if len(encoded) == 1 and (code < 0x20 or code == 0x7F or char in "/\\"):
            out += b"_"
            changed = True
            continue
        if len(out) + len(encoded) > _MAX_COMPONENT:
            changed = True
            break
        out += encoded
    if not out or out.strip(b".") == b"":
        # "", "." and ".." name no folder of their own.
        out = bytearray(b"_" * max(1, len(out)))
        changed = True
    if not changed:
        return out.decode("utf-8")
    suffix = "~%08x" % _fnv1a32(name.encode("utf-8", "surrogateescape"))
    room = _MAX_COMPONENT - 9
    if len(out) > room:
        cut = room
        while cut > 0 and (out[cut] & 0xC0) == 0x80:
            cut -= 1
        del out[cut:]
    return out.decode("utf-8") + suffix


def _unique_component(wanted, siblings):
    """The component of ``wanted`` among ``siblings`` ((id, name) pairs sharing a
    folder): its safe name, or "<id>_<safe name>" for every sibling after the first
    (lowest id) of a name and for any whose plain name equals such an id form."""
    plain = {sid: safe_path_component(name) for sid, name in siblings}
    first_of_name = {}
    for sid, name in plain.items():
        if name not in first_of_name or sid < first_of_name[name]:
            first_of_name[name] = sid
    numbered = {sid for sid, name in plain.items() if first_of_name[name] != sid}
    changed = True
    while changed:
        changed = False
        taken = {"%d_%s" % (sid, plain[sid]) for sid in numbered}
        for sid, name in plain.items():
            if sid not in numbered and name in taken:
                numbered.add(sid)
                changed = True
    return "%d_%s" % (wanted, plain[wanted]) if wanted in numbered else plain[wanted]


def result_folder(project, tree_id, scenario_id):
    """The scenario's result folder: <project folder>/<project>/<tree>/<scenario>."""
    info = project.getInfo()
    base = os.path.dirname(os.path.abspath(info.filePath))
    tree = _unique_component(tree_id, pyoldb.listTrees(project))
    scenario = _unique_component(scenario_id, pyoldb.listScenarios(project, tree_id))
    return os.path.normpath(os.path.join(base, safe_path_component(info.name), tree, scenario))


def report_path(project, tree_id, scenario_id):
    """Where the project database writes the scenario's spreadsheet report."""
    names = dict(pyoldb.listScenarios(project, tree_id))
    if scenario_id not in names:
        raise ValueError("The tree %d has no scenario %d" % (tree_id, scenario_id))
    return os.path.join(result_folder(project, tree_id, scenario_id),
                        safe_path_component(names[scenario_id]) + ".xlsx")


def _umask():
    """The process's umask. Linux tells it in /proc; elsewhere it is set and put back,
    which another thread could meet, so only as the fallback, and then a file another
    thread makes meanwhile is its owner's alone."""
    try:
        with open("/proc/self/status", encoding="ascii", errors="replace") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError, IndexError):
        pass
    mask = os.umask(0o077)
    os.umask(mask)
    return mask


def _kept_mode(handle, replaced):
    """The modes for the copy that replaces a file: that file's, with its owner and group
    where this process may give them. A group it cannot keep gets no more than both the
    replaced file and a new file of the user's give it."""
    mode = stat.S_IMODE(replaced.st_mode) & 0o777  # no set-id or sticky bits
    fresh = os.fstat(handle)
    if (fresh.st_uid, fresh.st_gid) != (replaced.st_uid, replaced.st_gid):
        try:
            os.fchown(handle, replaced.st_uid, replaced.st_gid)
        except OSError:
            try:
                os.fchown(handle, -1, replaced.st_gid)
            except OSError:
                mode &= ~0o070 | ((0o666 & ~_umask()) & 0o070)
    return mode


def _copy(source, target, project=None):
    """Copies through a temporary file beside the target: a reader never sees half a file.
    The copy has the modes a file of the user's would have there: a replaced file keeps
    its own (and its group, or else the group gets no more than a new file would give it),
    a new one gets those of the umask (the temporary file is only the owner's). With
    ``project``, the ``os.stat`` of the project file it was written from without the
    planner naming it, it shows nobody more than that file does."""
    folder = os.path.dirname(os.path.abspath(target))
    try:
        replaced = os.stat(target)
    except FileNotFoundError:
        replaced = None
    if project is not None and os.path.islink(target):
        # A name the program chose, taken by a link somebody put there: never a target.
        raise OSError("'%s' already exists and was not made by this program; nothing was written" % target)
    handle, temporary = tempfile.mkstemp(prefix=".report-", suffix=".xlsx", dir=folder)
    try:
        with os.fdopen(handle, "wb") as written, open(source, "rb") as read:
            shutil.copyfileobj(read, written)
            if replaced is None:
                mode = 0o666 & ~_umask()
            else:
                mode = _kept_mode(written.fileno(), replaced)
            if project is not None:
                mode &= (stat.S_IMODE(project.st_mode) & 0o666) | 0o600
            os.fchmod(written.fileno(), mode)
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def generate_full_excel_report(project, tree_id, scenario_id, progress, output_path=None):
    """Writes the scenario's report through the project database, printing the
    protocol lines on the way; with ``output_path`` also copies it there. ``progress``
    (a tracker of ``pyoldb.createProgress``, or None) follows the work and can stop it.
    Returns the path of the report written last."""
    key = pyoldb.ScenarioKey(int(tree_id), int(scenario_id))
    if not pyoldb.hasScenario(project, key):
        raise ValueError("The tree %d has no scenario %d" % (tree_id, scenario_id))
    if not pyoldb.hasResult(project, key):
        raise ValueError("The scenario %d has no result to report" % scenario_id)

    def on_progress(_context, share):
        percent = max(0.0, min(100.0, 100.0 * share))
        if progress is not None:
            progress.setValue(percent)
        _say("PROGRESS", "%.1f" % percent)

    def on_info(_context, text):
        if progress is not None:
            progress.setInfo(text)
        _say("INFO", text)

    def on_aborted(_context):
        return progress is not None and progress.isAbortRequested()

    callbacks = pyoldb.ProgressCallbacks()
    callbacks.progress = on_progress
    callbacks.info = on_info
    callbacks.aborted = on_aborted
    _say("INFO", "Writing the report of scenario %d" % scenario_id)
    _say("PROGRESS", "0")
    pyoldb.exportResult(project, key, callbacks)
    written = report_path(project, tree_id, scenario_id)
    if not os.path.isfile(written):
        raise RuntimeError("The report was not written to " + written)
    if output_path:
        _say("INFO", "Copying the report to " + output_path)
        _copy(written, output_path, os.stat(project.getInfo().filePath))
        written = output_path
    _say("PROGRESS", "100")
    return written


def main(argv):
    if len(argv) < 4:
        _say("ERROR", "usage: reports.py PROJECT TREE_ID SCENARIO_ID [OUTPUT]")
        return 1
    try:
        project_path, tree_id, scenario_id = argv[1], int(argv[2]), int(argv[3])
        output = argv[4] if len(argv) > 4 and argv[4] else None
        callbacks = pyoldb.ProgressCallbacks()
        progress = pyoldb.createProgress(callbacks)
        project = pyoldb.readProject(project_path, callbacks)
        generate_full_excel_report(project, tree_id, scenario_id, progress, output)
        _say("SUCCESS", "Relatório gerado com sucesso!")
        return 0
    except Exception as e:  # every failure is a protocol line, never a traceback
        _say("ERROR", str(e))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
