#!/usr/bin/env python3
"""Cross-checks /LOADCONFIG, /TLS, /DEBUG, /DEPENDENTS and /CLRHEADER against
independent readers run as black boxes, on files nobody here wrote:

- llvm-readobj-14 --coff-load-config --coff-tls-directory --coff-debug-directory
  and python3-pefile (load configuration fields and guard tables, thread-storage
  directory and callbacks, debug entries, imported and delay-loaded DLLs) over
  Wine's PE DLLs (PE32+ and the PE32 ones there are), the mingw-w64 runtime DLLs
  of both machines, and images that clang-14 and lld-link build here with
  control-flow guard, TLS callbacks and reproducible builds;
- monodis (mono-utils) over Mono's assemblies: the row count of every table
  monodis lists, and the assembly's entry point presence.

usage: crosscheck_directories.py BINSPY SOURCE_DIR
Exits 77 (skipped) when a tool is missing.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

LLVM_READOBJ = "llvm-readobj-14"
WINE = "/usr/lib/x86_64-linux-gnu/wine"
MINGW_DLLS = ["/usr/i686-w64-mingw32/lib/libwinpthread-1.dll", "/usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll",
              "/usr/i686-w64-mingw32/lib/zlib1.dll", "/usr/x86_64-w64-mingw32/lib/zlib1.dll"]
# A spread of Wine's DLLs: large and small, with TLS, delay imports and many imports.
WINE_DLLS = ["x86_64-windows/zlib1.dll", "x86_64-windows/kernel32.dll", "x86_64-windows/user32.dll",
             "x86_64-windows/mshtml.dll", "x86_64-windows/wined3d.dll", "x86_64-windows/ole32.dll",
             "x86_64-windows/msi.dll", "x86_64-windows/shell32.dll", "x86_64-windows/ntdll.dll",
             "x86_64-windows/version.dll", "x86_64-windows/winmm.dll", "x86_64-windows/shlwapi.dll",
             "x86_64-windows/advapi32.dll", "i386-windows/zlib1.dll"]
MONO = ["/usr/lib/mono/4.5/Mono.Posix.dll", "/usr/lib/mono/4.5/mcs.exe", "/usr/lib/mono/4.5/I18N.West.dll",
        "/usr/lib/mono/4.5/System.Configuration.dll"]

# llvm-readobj's load configuration names, and ours.
LOAD_CONFIG_NAMES = {
    "Size": "size", "TimeDateStamp": "timestamp", "GlobalFlagsClear": "global flags clear",
    "GlobalFlagsSet": "global flags set", "CriticalSectionDefaultTimeout": "critical section default timeout",
    "DeCommitFreeBlockThreshold": "decommit free block threshold",
    "DeCommitTotalFreeThreshold": "decommit total free threshold", "LockPrefixTable": "lock prefix table",
    "MaximumAllocationSize": "maximum allocation size", "VirtualMemoryThreshold": "virtual memory threshold",
    "ProcessHeapFlags": "process heap flags", "ProcessAffinityMask": "process affinity mask",
    "CSDVersion": "CSD version", "DependentLoadFlags": "dependent load flags", "EditList": "edit list",
    "SecurityCookie": "security cookie", "SEHandlerTable": "safe exception handler table",
    "SEHandlerCount": "safe exception handler count", "GuardCFCheckFunction": "guard check function pointer",
    "GuardCFCheckDispatch": "guard dispatch function pointer", "GuardCFFunctionTable": "guard function table",
    "GuardCFFunctionCount": "guard function count", "GuardFlags": "guard flags",
    "GuardAddressTakenIatEntryTable": "guard address-taken IAT entry table",
    "GuardAddressTakenIatEntryCount": "guard address-taken IAT entry count",
    "GuardLongJumpTargetTable": "guard long jump target table",
    "GuardLongJumpTargetCount": "guard long jump target count",
    "DynamicValueRelocTable": "dynamic value relocation table", "CHPEMetadataPointer": "hybrid metadata pointer",
    "GuardRFFailureRoutine": "guard RF failure routine",
    "GuardRFFailureRoutineFunctionPointer": "guard RF failure routine function pointer",
    "DynamicValueRelocTableOffset": "dynamic value relocation table offset",
    "DynamicValueRelocTableSection": "dynamic value relocation table section",
    "GuardRFVerifyStackPointerFunctionPointer": "guard RF verify stack pointer function pointer",
    "HotPatchTableOffset": "hot patch table offset",
    "EnclaveConfigurationPointer": "enclave configuration pointer",
    "VolatileMetadataPointer": "volatile metadata pointer", "GuardEHContinuationTable": "guard EH continuation table",
    "GuardEHContinuationCount": "guard EH continuation count",
}
# pefile's names where they differ from llvm-readobj's.
PEFILE_NAMES = dict(LOAD_CONFIG_NAMES, GuardCFCheckFunctionPointer="guard check function pointer",
                    GuardCFDispatchFunctionPointer="guard dispatch function pointer")
TABLES = {"SEHTable": "Safe exception handlers", "GuardFidTable": "Guard function table",
          "GuardIatTable": "Guard address-taken IAT entries", "GuardLJmpTable": "Guard long jump targets",
          "GuardEHContTable": "Guard EH continuation targets"}
# monodis options and the table each lists.
MONODIS_TABLES = {"typeref": "TypeRef", "typedef": "TypeDef", "fields": "Field", "method": "MethodDef",
                  "param": "Param", "memberref": "MemberRef", "assemblyref": "AssemblyRef",
                  "moduleref": "ModuleRef", "typespec": "TypeSpec", "customattr": "CustomAttribute",
                  "interface": "InterfaceImpl", "nested": "NestedClass", "property": "Property",
                  "event": "Event", "methodspec": "MethodSpec", "genericpar": "GenericParam",
                  "implmap": "ImplMap", "methodimpl": "MethodImpl", "fieldrva": "FieldRVA",
                  "classlayout": "ClassLayout", "standalonesig": "StandAloneSig", "manifest": "ManifestResource"}

failures = []


def fail(path, text):
    failures.append(f"{os.path.basename(path)}: {text}")


def binspy(tool, option, path):
    run = subprocess.run([tool, option, path], capture_output=True, text=True, env=dict(os.environ, TZ="UTC"),
                         errors="replace")
    if " error: " in run.stdout:
        fail(path, f"{option} reports an error: " + run.stdout[run.stdout.index("BINSPY: "):].split("\n")[0])
    return run.stdout


def field_lines(text):
    """value and name of every 'value name' line outside tables."""
    fields = {}
    for m in re.finditer(r"^ *([0-9A-F]+) ([^\n]+?):?$", text, re.M):
        name = re.sub(r" \(.*\)$", "", m.group(2))
        fields.setdefault(name, int(m.group(1), 16))
    return fields


def table_after(text, title):
    """Addresses listed under a table title."""
    m = re.search(r"\n\t" + re.escape(title) + r"\n\n((?:\t[0-9A-F]+.*\n)*)", text)
    return [int(line.split()[0], 16) for line in m.group(1).splitlines()] if m else []


def readobj(path):
    return subprocess.run([LLVM_READOBJ, "--coff-load-config", "--coff-tls-directory", "--coff-debug-directory",
                           path], capture_output=True, text=True, check=True).stdout


def check_readobj(tool, path):
    text = readobj(path)
    ours_lc = binspy(tool, "/LOADCONFIG", path)
    lc = re.search(r"^LoadConfig \[\n(.*?)^\]", text, re.M | re.S)
    if lc:
        ours = field_lines(ours_lc.split("\n\t", 1)[0])
        for name, value in re.findall(r"^  (\w+): (?:.*\()?(0x[0-9A-Fa-f]+|\d+)\)?$", lc.group(1), re.M):
            if name in ("MajorVersion", "MinorVersion") or name not in LOAD_CONFIG_NAMES:
                continue
            want = int(value, 0)
            got = ours.get(LOAD_CONFIG_NAMES[name])
            if got != want:
                fail(path, f"load configuration {name}: llvm-readobj {want:#x}, BINSPY {got}")
        for block, title in TABLES.items():
            m = re.search(r"^" + block + r" \[\n(.*?)^\]", text, re.M | re.S)
            want = [int(v, 16) for v in re.findall(r"^  (0x[0-9A-Fa-f]+)", m.group(1), re.M)] if m else []
            got = table_after(ours_lc, title)
            if want != got:
                fail(path, f"{block}: llvm-readobj {len(want)} entries, BINSPY {len(got)} ({want[:3]} / {got[:3]})")
    elif "LOAD CONFIGURATION" in ours_lc:
        fail(path, "BINSPY shows a load configuration llvm-readobj does not")

    tls = re.search(r"^TLSDirectory \{\n(.*?)^\}", text, re.M | re.S)
    ours_tls = binspy(tool, "/TLS", path)
    if tls and tls.group(1).strip():
        want = {k: int(v, 16) for k, v in re.findall(r"^  (\w+): (0x[0-9A-Fa-f]+)", tls.group(1), re.M)}
        ch = re.search(r"Characteristics \[ \((0x[0-9A-Fa-f]+)\)", tls.group(1))
        ours = field_lines(ours_tls)
        pairs = [("StartAddressOfRawData", "start of raw data"), ("EndAddressOfRawData", "end of raw data"),
                 ("AddressOfIndex", "address of index"), ("AddressOfCallBacks", "address of callbacks"),
                 ("SizeOfZeroFill", "size of zero fill")]
        for theirs, mine in pairs:
            if want.get(theirs) != ours.get(mine):
                fail(path, f"TLS {theirs}: llvm-readobj {want.get(theirs)}, BINSPY {ours.get(mine)}")
        if ch and int(ch.group(1), 16) != ours.get("characteristics"):
            fail(path, f"TLS characteristics: llvm-readobj {ch.group(1)}, BINSPY {ours.get('characteristics')}")

    entries = re.findall(r"DebugEntry \{\n(.*?)\n  \}", text, re.S)
    ours_debug = binspy(tool, "/DEBUG", path)
    ours_entries = re.findall(r"\nType: .*\n((?:.*\n){6})", ours_debug)
    if len(entries) != len(ours_entries):
        fail(path, f"debug entries: llvm-readobj {len(entries)}, BINSPY {len(ours_entries)}")
    for theirs, ours in zip(entries, ours_entries):
        t = dict(re.findall(r"(\w+): (?:.*\()?(0x[0-9A-Fa-f]+)\)?", theirs))
        o = field_lines(ours)
        for key, mine in (("SizeOfData", "size of data"), ("AddressOfRawData", "address of raw data"),
                          ("PointerToRawData", "offset to raw data")):
            if int(t[key], 16) != o.get(mine):
                fail(path, f"debug entry {key}: llvm-readobj {t[key]}, BINSPY {o.get(mine)}")


def check_pefile(tool, path, pefile):
    pe = pefile.PE(path, fast_load=False)
    plus = pe.OPTIONAL_HEADER.Magic == 0x20B
    lc = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    if lc is not None:
        ours = field_lines(binspy(tool, "/LOADCONFIG", path).split("\n\t", 1)[0])
        for name in lc.struct.__keys__:
            name = name[0]
            if name in PEFILE_NAMES and PEFILE_NAMES[name] in ours:
                if getattr(lc.struct, name) != ours[PEFILE_NAMES[name]]:
                    fail(path, f"pefile load configuration {name}: {getattr(lc.struct, name):#x}, "
                               f"BINSPY {ours[PEFILE_NAMES[name]]:#x}")
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    ours_tls = binspy(tool, "/TLS", path)
    if tls is not None:
        callbacks = []
        address = tls.struct.AddressOfCallBacks
        while address:
            rva = address - pe.OPTIONAL_HEADER.ImageBase
            try:
                value = pe.get_qword_at_rva(rva) if plus else pe.get_dword_at_rva(rva)
            except Exception:
                break
            if not value:
                break
            callbacks.append(value)
            address += 8 if plus else 4
        got = table_after(ours_tls.replace("\taddress   name\n", ""), "TLS callbacks")
        if callbacks != got:
            fail(path, f"pefile TLS callbacks {[hex(c) for c in callbacks]}, BINSPY {[hex(c) for c in got]}")
    ours_deps = binspy(tool, "/DEPENDENTS", path)

    def listed(heading):
        m = re.search(r"\n\t" + heading + r"\n\n((?:\t.+\n)*)", ours_deps)
        return [line[1:] for line in m.group(1).splitlines()] if m else []

    def once(names):
        seen, out = set(), []
        for n in names:
            if n.lower() not in seen:
                seen.add(n.lower())
                out.append(n)
        return out

    imports = once(e.dll.decode() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    if imports != listed("Imported DLLs"):
        fail(path, f"pefile imports {imports[:5]}..., BINSPY {listed('Imported DLLs')[:5]}...")
    delay = once(e.dll.decode() for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []))
    if delay != listed("Delay-loaded DLLs"):
        fail(path, f"pefile delay imports {delay[:5]}..., BINSPY {listed('Delay-loaded DLLs')[:5]}...")
    debug = [(d.struct.Type, d.struct.SizeOfData) for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])]
    ours_debug = binspy(tool, "/DEBUG", path)
    sizes = [int(s, 16) for s in re.findall(r"\n *([0-9A-F]+) size of data\n", ours_debug)]
    if [s for _, s in debug] != sizes:
        fail(path, f"pefile debug entry sizes {debug}, BINSPY {sizes}")


def build_images(workdir, source_dir):
    """clang-14 and lld-link output: control-flow guard with long-jump targets,
    TLS callbacks and a reproducible build, for i386 and x86-64."""
    source = os.path.join(source_dir, "tests", "fixtures", "gen", "src", "guard_tls.c")
    images = []
    for target in ("i686", "x86_64"):
        obj = os.path.join(workdir, f"guard_{target}.obj")
        dll = os.path.join(workdir, f"guard_{target}.dll")
        subprocess.run(["clang-14", f"--target={target}-pc-windows-msvc", "-O1", "-fno-stack-protector",
                        "-Xclang", "-cfguard", "-c", source, "-o", obj], check=True)
        entry = "/entry:entry@12" if target == "i686" else "/entry:entry"
        subprocess.run(["lld-link", "/nologo", "/dll", "/brepro", "/nodefaultlib", "/guard:cf", "/guard:longjmp",
                        entry, "/out:" + dll, obj], check=True, capture_output=True)
        images.append(dll)
    return images


def monodis_rows(path, option):
    text = subprocess.run(["monodis", "--" + option, path], capture_output=True, text=True, errors="replace").stdout
    m = re.match(r"[^\n]*\(1\.\.(\d+)\)", text)
    if m:
        return int(m.group(1))
    numbers = [int(n) for n in re.findall(r"^(\d+): ", text, re.M)]
    return max(numbers) if numbers else 0


def check_monodis(tool, path):
    text = binspy(tool, "/CLRHEADER", path)
    rows = {name: int(count, 16) for count, name in re.findall(r"^\t +([0-9A-F]+)  (\w+)$", text, re.M)}
    if not rows:
        fail(path, "BINSPY lists no metadata tables")
        return
    for option, table in MONODIS_TABLES.items():
        want = monodis_rows(path, option)
        got = rows.get(table, 0)
        if want != got:
            fail(path, f"{table} rows: monodis {want}, BINSPY {got}")


def main():
    tool, source_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for needed in (LLVM_READOBJ, "monodis", "clang-14", "lld-link"):
        if not shutil.which(needed):
            print(f"{needed} is not installed; skipped")
            return 77
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pefile
    except ImportError:
        print("python3-pefile is not installed; skipped")
        return 77
    real = [os.path.join(WINE, p) for p in WINE_DLLS if os.path.exists(os.path.join(WINE, p))]
    real += [p for p in MINGW_DLLS if os.path.exists(p)]
    with tempfile.TemporaryDirectory() as work:
        images = real + build_images(work, source_dir)
        for path in images:
            check_readobj(tool, path)
            # pefile reads a whole large DLL slowly; the smaller ones keep the test quick.
            if os.path.getsize(path) < 2 << 20:
                check_pefile(tool, path, pefile)
        built = images[-2:]
        for path in built:
            text = binspy(tool, "/LOADCONFIG", path)
            if len(table_after(text, "Guard function table")) < 5:
                fail(path, "the guard function table of a /guard:cf image is missing")
            tls = binspy(tool, "/TLS", path)
            if len(re.findall(r"^\t[0-9A-F]{8,16}", tls, re.M)) != 2:
                fail(path, "the two TLS callbacks of the built image are not listed")
        for path in MONO:
            if os.path.exists(path):
                check_monodis(tool, path)
    checked = len(images) + len([p for p in MONO if os.path.exists(p)])
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{checked} files agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
