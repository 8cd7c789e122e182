#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Starts the program given as the first argument and reads its window's accessible tree from the AT-SPI
# bus, as a screen reader does. Fails when a control has no name, when the boxes' names are not the
# expected distinct ones, or when the pictures and the drag diagram's description are missing.
# Needs a display, a session bus with the AT-SPI bus behind it, and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# (check_accessible_tree.sh sets them up).
import os
import subprocess
import sys
import time

import pyatspi

# Roles that a person operates or that show something; containers (the window's panel, lists) name
# nothing by themselves.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_IMAGE, pyatspi.ROLE_LABEL, pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_FRAME,
}

EXPECTED = [
    (pyatspi.ROLE_TEXT, "左上の座標 X"), (pyatspi.ROLE_TEXT, "左上の座標 Y"),
    (pyatspi.ROLE_TEXT, "右下の座標 X"), (pyatspi.ROLE_TEXT, "右下の座標 Y"),
    (pyatspi.ROLE_TEXT, "横の分割"), (pyatspi.ROLE_TEXT, "縦の分割"),
    (pyatspi.ROLE_IMAGE, "Tessly"), (pyatspi.ROLE_IMAGE, "プレビュー"), (pyatspi.ROLE_IMAGE, "作業用のコピー"),
    (pyatspi.ROLE_IMAGE, "作業用画像"), (pyatspi.ROLE_IMAGE, "ドラッグの向き"),
    (pyatspi.ROLE_PUSH_BUTTON, "開く"), (pyatspi.ROLE_PUSH_BUTTON, "保存"), (pyatspi.ROLE_PUSH_BUTTON, "処理"),
    (pyatspi.ROLE_PUSH_BUTTON, "決定"), (pyatspi.ROLE_PUSH_BUTTON, "実行"),
]


def walk(node, path=()):
    here = path + (f"{node.getRoleName()} '{node.name}'",)
    yield node, " / ".join(here)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, here)


def find_application(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def check(app):
    faults = []
    nodes = list(walk(app))
    found = {(node.getRole(), node.name) for node, _ in nodes}
    for node, where in nodes:
        if node.getRole() in CONTROL_ROLES and not node.name.strip():
            faults.append(f"no name: {where}")
    for role, name in EXPECTED:
        if (role, name) not in found:
            faults.append(f"missing: {pyatspi.Accessible.getRoleName.__name__ and role} '{name}'")
    boxes = [node.name for node, _ in nodes if node.getRole() == pyatspi.ROLE_TEXT]
    if len(boxes) != len(set(boxes)):
        faults.append(f"text boxes share a name: {boxes}")
    # The size box: Qt gives a combo box its value as its name on Linux; its caption labels it, and its
    # edit field, where the focus goes, is named.
    combos = [node for node, _ in nodes if node.getRole() == pyatspi.ROLE_COMBO_BOX]
    if len(combos) != 1:
        faults.append(f"{len(combos)} combo boxes instead of one")
    for combo in combos:
        if "サイズ" not in labelled_by(combo):
            faults.append(f"the size box is labelled by {labelled_by(combo)}, not サイズ")
        edits = [combo.getChildAtIndex(i) for i in range(combo.childCount)]
        if not any(e.getRole() == pyatspi.ROLE_TEXT and e.name == "サイズ" for e in edits if e is not None):
            faults.append("the size box's edit field is not named サイズ")
    for node, where in nodes:
        if node.getRole() == pyatspi.ROLE_IMAGE and node.name == "ドラッグの向き" and not node.description.strip():
            faults.append(f"no description: {where}")
    return faults, len(nodes)


def main():
    # The program finds the AT-SPI bus through the session bus, as on a desktop; the address in the
    # environment is for this check's own client library.
    environment = dict(os.environ)
    environment.pop("AT_SPI_BUS_ADDRESS", None)
    program = subprocess.Popen([sys.argv[1]], stdin=subprocess.DEVNULL, env=environment)
    try:
        app = find_application(program.pid)
        if app is None:
            print("FAIL: the program never showed up on the AT-SPI bus", file=sys.stderr)
            return 1
        faults, count = check(app)
        for fault in faults:
            print("FAIL:", fault, file=sys.stderr)
        print(f"accessible tree: {count} objects read, {len(faults)} faults")
        return 1 if faults else 0
    finally:
        program.terminate()
        program.wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
