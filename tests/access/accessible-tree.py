#!/usr/bin/python3
# Prints the accessible tree of one process as screen readers see it on the accessibility bus,
# one object a line: depth, role, name, description, states, and the names of its labels
# (labelled-by), tab-separated.
import sys

import pyatspi

STATES = {pyatspi.STATE_SHOWING: "showing", pyatspi.STATE_FOCUSABLE: "focusable",
          pyatspi.STATE_FOCUSED: "focused", pyatspi.STATE_IS_DEFAULT: "default",
          pyatspi.STATE_SENSITIVE: "sensitive"}


def flat(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def walk(obj, depth):
    states = obj.getState()
    labels = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [flat(relation.getTarget(i).name) for i in range(relation.getNTargets())]
    print("\t".join([str(depth), obj.getRoleName(), flat(obj.name), flat(obj.description),
                     ",".join(name for state, name in STATES.items() if states.contains(state)),
                     "|".join(labels)]))
    for index in range(obj.childCount):
        child = obj.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1)


def main():
    pid = int(sys.argv[1])
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            walk(application, 0)
            return 0
    print("no application of process %d on the accessibility bus" % pid, file=sys.stderr)
    return 1


sys.exit(main())
