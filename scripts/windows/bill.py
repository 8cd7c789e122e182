#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Windows packages' bill of materials, an SPDX 2.3 JSON document, and its check.

  bill.py sources BUILD SRC LIST      the files of SRC that the Ninja build in BUILD compiled or included
                                      into what ships (Qt's test library left out), one a line, into LIST
  bill.py make MANIFEST DEPLOY        writes DEPLOY/sbom.spdx.json from pack.sh's manifest, with the
                                      notices of the code that Qt bundles into its DLLs under licences/
  bill.py check ZIP SCHEMA            fails unless the zip's bill validates against SCHEMA, names every DLL
                                      and program in the zip, names no file the zip lacks, and every
                                      component in it has a licence text in the zip

The manifest is tab-separated, a record a line:
  recipe  ID  DEBIAN-SOURCE  DSC  UPSTREAM-VERSION  LICENCE  APPLIED-LIST  TREE  SOURCES-LIST|-
  debian  ID  BINARY-PACKAGE  LICENCE
  ours    ID  NAME  VERSION  LICENCE
  file    ID  PATH-IN-DEPLOY
  licence ID  PATH-IN-DEPLOY
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import zipfile

BILL = "sbom.spdx.json"
SHIPPED = (".dll", ".exe")


def fail(message):
    print(f"bill: {message}", file=sys.stderr)
    sys.exit(1)


def digests(data):
    return [{"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
            {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()}]


def spdx_id(*parts):
    return "SPDXRef-" + "-".join(re.sub(r"[^A-Za-z0-9.]+", ".", part).strip(".") for part in parts)


def spdx_licence(expression):
    """Qt's attribution files write operators in lower case and use a few names outside SPDX's list, some
    of several words; those become LicenseRef- names."""
    if not expression:
        return "NOASSERTION"
    out, name = [], []

    def end_name():
        if name:
            word = " ".join(name)
            out.append(word if re.fullmatch(r"[A-Za-z0-9.+-]+", word) and ":" not in word
                       else "LicenseRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", word).strip("-"))
            name.clear()

    for word in re.findall(r"\(|\)|[^\s()]+", expression):
        if word in ("(", ")") or word.upper() in ("AND", "OR", "WITH"):
            end_name()
            out.append(word if word in ("(", ")") else word.upper())
        else:
            name.append(word)
    end_name()
    return " ".join(out).replace("( ", "(").replace(" )", ")")


# --- sources ---------------------------------------------------------------------------------------------

def sources(build, src, listing):
    """What ninja's dependency log holds: every source and header each object was made from."""
    log = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True, text=True).stdout
    src = os.path.realpath(src)
    used, skip = set(), False
    for line in log.splitlines():
        if not line.startswith(" "):
            skip = "/Test.dir/" in line or "Test_autogen" in line
            continue
        if skip or not line.strip():
            continue
        path = os.path.realpath(os.path.join(build, line.strip()))
        if path.startswith(src + os.sep):
            used.add(os.path.relpath(path, src))
    with open(listing, "w", encoding="utf-8") as out:
        out.write("".join(f"{path}\n" for path in sorted(used)))


# --- make ------------------------------------------------------------------------------------------------

def dsc_tarballs(dsc_text):
    """The tarballs a .dsc lists with their SHA-256, as apt checked them."""
    section = re.search(r"^Checksums-Sha256:\n((?: .*\n?)+)", dsc_text, re.M)
    if not section:
        fail("a .dsc without Checksums-Sha256")
    found = []
    for line in section.group(1).splitlines():
        digest, _size, name = line.split()
        if re.search(r"\.tar\.[a-z0-9]+$", name):
            found.append((name, digest))
    return found


def debian_binary(binary):
    """The source package, its version and its tarballs of an installed Debian package."""
    query = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package}\t${source:Version}\t${Version}", binary],
                           check=True, capture_output=True, text=True).stdout
    source, version, binary_version = query.split("\t")
    # The binary's own version holds the upstream one where the source's does not (gcc-mingw-w64 25.2
    # builds GCC 12.2.0).
    upstream = re.sub(r"^[0-9]+:", "", binary_version).split("-")[0]
    listing = subprocess.run(["apt-cache", "showsrc", "--only-source", source], check=True, capture_output=True,
                             text=True).stdout
    for stanza in listing.split("\n\n"):
        if re.search(rf"^Version: {re.escape(version)}$", stanza, re.M):
            return source, version, upstream, dsc_tarballs(stanza + "\n")
    fail(f"apt knows no source {source} {version} (of {binary}); run scripts/windows.sh for its indexes")


def attributions(tree, used):
    """Qt's own records of the third-party code in its tree, those of which the build used a file."""
    found = []
    for folder, _dirs, names in os.walk(os.path.join(tree, "src")):
        if "qt_attribution.json" not in names:
            continue
        with open(os.path.join(folder, "qt_attribution.json"), encoding="utf-8") as record:
            entries = json.loads(record.read(), strict=False)
        base = os.path.relpath(folder, tree)
        for entry in entries if isinstance(entries, list) else [entries]:
            if entry.get("Files"):
                parts = [os.path.normpath(os.path.join(base, name)) for name in re.split(r"[\s,]+", entry["Files"]) if name]
            elif entry.get("Path"):
                parts = [os.path.normpath(os.path.join(base, entry["Path"]))]
            else:
                parts = [base]
            if any(path == part or path.startswith(part + "/") for part in parts for path in used):
                found.append((base, entry))
    return found


def attribution_text(tree, base, entry):
    files = entry.get("LicenseFiles") or ([entry["LicenseFile"]] if entry.get("LicenseFile") else [])
    text = [f"{entry.get('Name', entry['Id'])}", f"Licence: {entry.get('License', 'NOASSERTION')}"]
    if entry.get("Copyright"):
        text += ["", entry["Copyright"].strip()]
    for name in files:
        with open(os.path.join(tree, base, name), encoding="utf-8", errors="replace") as licence:
            text += ["", licence.read().strip()]
    return "\n".join(text) + "\n"


def make(manifest, deploy):
    components, files, licences = {}, {}, {}
    with open(manifest, encoding="utf-8") as records:
        for line in records:
            kind, ident, *rest = line.rstrip("\n").split("\t")
            if kind in ("recipe", "debian", "ours"):
                components[ident] = (kind, rest)
            elif kind in ("file", "licence"):
                (files if kind == "file" else licences).setdefault(ident, []).append(rest[0])
            else:
                fail(f"a manifest record of unknown kind {kind}")

    packages, spdx_files, relations = [], [], []

    def add_file(owner, path, file_type):
        with open(os.path.join(deploy, path), "rb") as data:
            content = data.read()
        ident = spdx_id("File", path)
        spdx_files.append({"SPDXID": ident, "fileName": f"./{path}", "checksums": digests(content),
                           "fileTypes": [file_type], "licenseConcluded": "NOASSERTION",
                           "copyrightText": "NOASSERTION"})
        relations.append({"spdxElementId": owner, "relationshipType": "CONTAINS", "relatedSpdxElement": ident})

    def add_package(ident, name, version, licence, **fields):
        package = {"SPDXID": ident, "name": name, "versionInfo": version, "downloadLocation": "NOASSERTION",
                   "filesAnalyzed": False, "licenseConcluded": "NOASSERTION", "licenseDeclared": licence,
                   "copyrightText": "NOASSERTION"}
        package.update(fields)
        packages.append(package)
        return ident

    def add_sources(owner, source, version, tarballs, applied):
        for name, digest in tarballs:
            tarball = add_package(spdx_id("Source", name), name, version, "NOASSERTION", packageFileName=name,
                                  supplier="Organization: Debian",
                                  checksums=[{"algorithm": "SHA256", "checksumValue": digest}])
            relations.append({"spdxElementId": owner, "relationshipType": "GENERATED_FROM",
                              "relatedSpdxElement": tarball})
        for number, (name, path) in enumerate(applied, 1):
            with open(path, "rb") as data:
                content = data.read()
            ident = spdx_id("Patch", source, f"{number:02d}", name)
            spdx_files.append({"SPDXID": ident, "fileName": f"./{name}", "checksums": digests(content),
                               "fileTypes": ["SOURCE"], "licenseConcluded": "NOASSERTION",
                               "copyrightText": "NOASSERTION", "comment": f"patch {number} of {len(applied)}, applied in this order"})
            relations.append({"spdxElementId": ident, "relationshipType": "PATCH_APPLIED", "relatedSpdxElement": owner})

    root, components_of_root = None, []
    for ident, (kind, rest) in components.items():
        owner = spdx_id("Package", ident)
        if kind != "ours":
            components_of_root.append(owner)
        if kind == "ours":
            name, version, licence = rest
            root = add_package(owner, name, version, licence, supplier="Organization: The Tessly developers",
                               primaryPackagePurpose="APPLICATION")
        elif kind == "recipe":
            source, dsc, upstream, licence, applied_list, tree, sources_list = rest
            with open(dsc, encoding="utf-8") as text:
                tarballs = dsc_tarballs(text.read())
            revision = os.path.basename(dsc)[len(source) + 1:-len(".dsc")]
            applied = []
            with open(applied_list, encoding="utf-8") as listing:
                for line in listing:
                    name, path = line.rstrip("\n").split("\t")
                    applied.append((name, path))
            add_package(owner, ident, upstream, licence, supplier="Organization: Debian",
                        sourceInfo=f"Debian's source package {source} {revision}, with {len(applied)} patches",
                        externalRefs=[{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                       "referenceLocator": f"pkg:deb/debian/{source}@{revision.replace('+', '%2B')}?arch=source"}])
            add_sources(owner, source, revision, tarballs, applied)
            if sources_list != "-":
                with open(sources_list, encoding="utf-8") as listing:
                    used = [line.rstrip("\n") for line in listing]
                for base, entry in attributions(tree, used):
                    path = f"licences/{ident}/3rdparty/{entry['Id']}.txt"
                    os.makedirs(os.path.dirname(os.path.join(deploy, path)), exist_ok=True)
                    with open(os.path.join(deploy, path), "w", encoding="utf-8") as notice:
                        notice.write(attribution_text(tree, base, entry))
                    bundled = add_package(spdx_id("Package", ident, entry["Id"]), entry.get("Name", entry["Id"]),
                                          entry.get("Version") or "NOASSERTION",
                                          spdx_licence(entry.get("LicenseId")),
                                          sourceInfo=f"bundled in {ident} ({base}), as its qt_attribution.json says")
                    relations.append({"spdxElementId": owner, "relationshipType": "CONTAINS",
                                      "relatedSpdxElement": bundled})
                    add_file(bundled, path, "TEXT")
        else:
            binary, licence = rest
            source, version, upstream, tarballs = debian_binary(binary)
            add_package(owner, ident, upstream, licence, supplier="Organization: Debian",
                        sourceInfo=f"Debian's binary package {binary}, of the source package {source} {version}",
                        externalRefs=[{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                       "referenceLocator": f"pkg:deb/debian/{source}@{version.replace('+', '%2B')}?arch=source"}])
            add_sources(owner, source, version, tarballs, [])
        for path in files.get(ident, []):
            add_file(owner, path, "BINARY" if path.endswith(SHIPPED) else "OTHER")
        for path in licences.get(ident, []):
            add_file(owner, path, "TEXT")
    if root is None:
        fail("the manifest names no program of ours")
    for owner in components_of_root:
        relations.append({"spdxElementId": root, "relationshipType": "DEPENDS_ON", "relatedSpdxElement": owner})
    relations.insert(0, {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES", "relatedSpdxElement": root})

    name = os.path.basename(os.path.normpath(deploy))
    content = hashlib.sha256(json.dumps([packages, spdx_files], sort_keys=True).encode()).hexdigest()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0") or 0)
    created = subprocess.run(["date", "-u", "-d", f"@{epoch}", "+%Y-%m-%dT%H:%M:%SZ"], check=True, capture_output=True,
                             text=True).stdout.strip()
    document = {
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT", "name": name,
        "documentNamespace": f"urn:tessly:spdx:{name}:{content}",
        "creationInfo": {"created": created, "creators": ["Tool: tessly-scripts-windows-bill.py"]},
        "documentDescribes": [root], "packages": packages, "files": spdx_files, "relationships": relations,
    }
    with open(os.path.join(deploy, BILL), "w", encoding="utf-8") as out:
        json.dump(document, out, indent=1, ensure_ascii=False)
        out.write("\n")


# --- check -----------------------------------------------------------------------------------------------

def check(zip_path, schema_path):
    import jsonschema  # Debian's python3-jsonschema

    with zipfile.ZipFile(zip_path) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        top = names[0].split("/")[0]
        held = {name[len(top) + 1:] for name in names}
        if BILL not in held:
            fail(f"{zip_path} holds no {BILL}")
        document = json.loads(archive.read(f"{top}/{BILL}"))
        contents = {name: archive.read(f"{top}/{name}") for name in held}
    with open(schema_path, encoding="utf-8") as schema:
        try:
            jsonschema.validate(document, json.load(schema))
        except jsonschema.ValidationError as invalid:
            fail(f"{BILL} is not a valid SPDX 2.3 document: {invalid.message} at {list(invalid.absolute_path)}")

    faults = []
    by_id = {entry["SPDXID"]: entry for entry in document["files"]}
    owned = {}
    for relation in document["relationships"]:
        if relation["relationshipType"] == "CONTAINS" and relation["relatedSpdxElement"] in by_id:
            owned.setdefault(relation["spdxElementId"], []).append(by_id[relation["relatedSpdxElement"]])
    named = set()
    for package in document["packages"]:
        if package["SPDXID"].startswith("SPDXRef-Source-"):
            continue
        own = owned.get(package["SPDXID"], [])
        if not any(entry["fileName"].startswith("./licences/") and entry["fileName"][2:] in held for entry in own):
            faults.append(f"the component {package['name']} has no licence text in the package")
        for entry in own:
            path = entry["fileName"][2:]
            named.add(path)
            if path not in held:
                faults.append(f"the bill names {path}, which the zip does not hold")
                continue
            sha256 = next(c["checksumValue"] for c in entry["checksums"] if c["algorithm"] == "SHA256")
            if hashlib.sha256(contents[path]).hexdigest() != sha256:
                faults.append(f"{path} in the zip is not the file the bill names")
    for path in sorted(held):
        if path.lower().endswith(SHIPPED) and path not in named:
            faults.append(f"{path} in the zip has no entry in the bill")
    if faults:
        print("\n".join(f"bill: {fault}" for fault in faults), file=sys.stderr)
        sys.exit(1)
    print(f"bill: {BILL} is valid SPDX 2.3, names all {sum(p.lower().endswith(SHIPPED) for p in held)} programs and "
          f"DLLs of the zip, each of its {len(document['packages'])} packages with its licence text")


if __name__ == "__main__":
    commands = {"sources": (sources, 3), "make": (make, 2), "check": (check, 2)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != commands[sys.argv[1]][1] + 2:
        fail(__doc__)
    commands[sys.argv[1]][0](*sys.argv[2:])
