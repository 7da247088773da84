#!/usr/bin/env python3
"""Checks the dynamic symbols of rox517tx: every defined one is a ROX_ name,
and the names callers are built against are all there.

Usage: check_exports.py LIBRARY"""
import subprocess
import sys

REQUIRED = [
    "ROX_registerType", "ROX_getTypeInfo", "ROX_createSeqTypeInfo", "ROX_getSeqTypeInfo",
    "ROX_registerException", "ROX_setException", "ROX_handleException", "ROX_freeException",
    "ROX_ORoxUserException_getTypeInfo", "ROX_ORoxSystemException_getTypeInfo",
    "ROX_ORoxUnknownException_getTypeInfo", "ROX_initFunctionORoxSystemException",
    "ROX_marshalFunctionORoxSystemException", "ROX_Byte_getTypeInfo", "ROX_Boolean_getTypeInfo",
    "ROX_ROX_String_getTypeInfo", "ROX_ROX_Any_getTypeInfo",
    "ROX_newAny", "ROX_newVoidAny", "ROX_duplicateAny", "ROX_deleteAny", "ROX_setAnyValue", "ROX_getAnyValue",
    "ROX_getAnyData", "ROX_getAnyTypeCode", "ROX_getAnyName", "ROX_getAnyPackage", "ROX_initFunctionROX_Any",
    "ROX_newString", "ROX_setLengthSeq", "ROX_registerInterface", "ROX_getVmt", "ROX_getDispatch",
    "ROX_createContext", "ROX_createRemoteContext", "ROX_createVirtualContext", "ROX_getContext",
    "ROX_newRequest", "ROX_marshal", "ROX_unmarshal", "ROX_executeRequest", "ROX_request", "ROX_deleteRequest",
    "ROX__RIK_getTypeInfo", "ROX_initFunction_RIK", "ROX_marshalFunction_RIK",
    "ROX_createBroker", "ROX_waitForRequest", "ROX_destroyBroker",
    "ROX_XInterface_getTypeInfo", "ROX_initFunctionXInterface", "ROX_marshalFunctionXInterface",
    "ROX_stubDispatchXInterface", "ROX_marshalMethod_XInterface_queryInterface",
    "ROX_marshalMethod_XInterface_acquire", "ROX_marshalMethod_XInterface_release",
    "ROX_unmarshalMethod_XInterface_queryInterface", "ROX_unmarshalMethod_XInterface_acquire",
    "ROX_unmarshalMethod_XInterface_release", "ROX_XFactory_getTypeInfo", "ROX_initFunctionXFactory",
    "ROX_marshalFunctionXFactory", "ROX_stubDispatchXFactory", "ROX_marshalMethod_XFactory_instancedObject",
    "ROX_unmarshalMethod_XFactory_instancedObject",
]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = subprocess.run(["nm", "-D", "--defined-only", argv[1]], check=True, capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    problems = [f"exported but not a ROX_ name: {n}" for n in sorted(names) if not n.startswith("ROX_")]
    problems += [f"missing export: {n}" for n in REQUIRED if n not in names]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
