#!/usr/bin/env bash
# Checks the zykcfg.fleet collection without a network: the sanity tests of ansible-test that need no
# packages from outside Debian (the others install pinned linters from the Python package index into a
# virtual environment, which cannot be reached here), each module's documentation as ansible-doc reads
# it, and the example playbook's syntax.
# Usage: sanity.sh COLLECTION_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/ansible_collections/zykcfg/fleet"
mkdir -p "$(dirname "$tree")"
cp -r "$src" "$tree"
rm -rf "$tree/tests/output"
export HOME="$work" ANSIBLE_COLLECTIONS_PATH="$work" ANSIBLE_LOCAL_TEMP="$work/tmp"

offline=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores line-endings
         metaclass-boilerplate no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues
         no-get-exception no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals
         replace-urlopen shebang symlinks use-argspec-type-path use-compat-six)
tests=()
for t in "${offline[@]}"; do tests+=(--test "$t"); done
# The Python that ansible-test itself runs on, the one whose Ansible the collection is tested against.
python=$(sed -n '1s/^#! *//p' "$(command -v ansible-test)")
version=$($python -c 'import sys; print("%d.%d" % sys.version_info[:2])')
(cd "$tree" && ansible-test sanity --color no --python "$version" "${tests[@]}")

for module in "$tree"/plugins/modules/*.py; do
  name=$(basename "$module" .py)
  out=$(ansible-doc -t module "zykcfg.fleet.$name" 2>&1) || { echo "$out"; echo "ansible-doc cannot read $name's documentation"; exit 1; }
  case "$out" in
    *EXAMPLES*RETURN\ VALUES*) ;;
    *) echo "$out"; echo "$name: ansible-doc shows no examples or return values"; exit 1 ;;
  esac
done

ansible-playbook --syntax-check -i "$tree/examples/inventory.yml" "$tree/examples/site.yml"
echo "zykcfg.fleet sanity: ${#offline[@]} ansible-test sanity tests, documentation and example syntax passed"
