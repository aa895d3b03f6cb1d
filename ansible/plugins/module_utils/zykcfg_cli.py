# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Runs zykcfg-cli with --json and reads its JSON lines.

Every record is an object with "type" (module, value, result, warning, summary, ...). Records are read
by type and field name only, and the older spellings some subcommands still print ("cmd", "local", a
record without "type", {"summary": {...}}) are mapped onto the current ones, so the modules keep working
while the command line grows.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import shutil
import tempfile

# Older field names and the names the JSON output uses now.
_FIELD_ALIASES = {'cmd': 'command', 'local': 'local_ip'}

MODULE_FIELDS = ('mac', 'ip', 'name', 'version', 'local_ip')


def _guess_type(record):
    """The type of a record printed without one, from the fields it carries."""
    if 'summary' in record:
        return 'summary'
    if 'step' in record and 'mac' not in record:
        return 'progress'
    if 'command' in record or 'send' in record:
        return 'value' if 'profile' in record or 'value' in record else 'result'
    if 'result' in record or 'confirm' in record:
        return 'result'
    if 'mac' in record:
        return 'module'
    return 'other'


def parse_records(text):
    """The JSON objects of the CLI's standard output, one per line; other lines are left out."""
    records = []
    for line in (text or '').splitlines():
        line = line.strip()
        if not line.startswith('{'):
            continue
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if not isinstance(record, dict):
            continue
        for old, new in _FIELD_ALIASES.items():
            if old in record and new not in record:
                record[new] = record[old]
        if 'type' not in record:
            record['type'] = _guess_type(record)
            if record['type'] == 'summary' and isinstance(record.get('summary'), dict):
                inner = record.pop('summary')
                inner.update(record)
                record = inner
        records.append(record)
    return records


def module_of(record):
    """A module's five identifying fields as the CLI named them (missing ones empty)."""
    return dict((field, record.get(field) or '') for field in MODULE_FIELDS)


def module_text(record):
    """A module as messages name it: MAC and address."""
    mac, ip = record.get('mac') or '', record.get('ip') or ''
    if mac and ip:
        return '%s (%s)' % (mac, ip)
    return mac or ip or 'the module'


class CliRun(object):
    """One finished run: exit status, records, standard output and error."""

    def __init__(self, argv, rc, stdout, stderr):
        self.argv = argv
        self.rc = rc
        self.stdout = stdout
        self.stderr = stderr
        self.records = parse_records(stdout)

    def of_type(self, *types):
        return [r for r in self.records if r.get('type') in types]

    @property
    def summary(self):
        found = self.of_type('summary')
        return found[-1] if found else {}

    def message(self):
        """Why the run failed, for people: what the CLI said on standard error, else the summary's message."""
        said = [line.strip() for line in (self.stderr or '').splitlines() if line.strip()]
        if said:
            return ' / '.join(said[-5:])
        return self.summary.get('message') or 'exit status %d' % self.rc


class ZykCfgCli(object):
    """zykcfg-cli on the managed host, with the options every call shares."""

    def __init__(self, module):
        self.module = module
        cli = module.params.get('cli')
        if cli:
            if not (os.path.isfile(cli) and os.access(cli, os.X_OK)):
                module.fail_json(msg='cli: %s is no executable file' % cli)
            self.cli = cli
        else:
            self.cli = module.get_bin_path('zykcfg-cli', required=True)
        self._help = {}
        self._tmpdir = None

    def common_args(self):
        """Options every subcommand takes, from the module's parameters where given."""
        p = self.module.params
        args = []
        if p.get('hosts'):
            args += ['--hosts', ','.join(p['hosts'])]
        if p.get('wait') is not None:
            args += ['--wait', str(p['wait'])]
        if p.get('cfg'):
            args += ['--cfg', p['cfg']]
        if p.get('db'):
            args += ['--db', p['db']]
        return args

    def run(self, subcommand, args):
        argv = [self.cli, subcommand] + list(args) + self.common_args() + ['--json']
        rc, out, err = self.module.run_command(argv, environ_update={'LC_ALL': 'C.UTF-8'})
        return CliRun(argv, rc, out, err)

    def supports(self, subcommand, option):
        """Whether this zykcfg-cli's subcommand knows an option (from its --help)."""
        if subcommand not in self._help:
            rc, out, err = self.module.run_command([self.cli, subcommand, '--help'])
            self._help[subcommand] = (out or '') + (err or '')
        return option in self._help[subcommand]

    def temp_file(self, name, content):
        """A file with the given text in a folder removed when the module ends."""
        if self._tmpdir is None:
            self._tmpdir = tempfile.mkdtemp(prefix='zykcfg-')
            self.module.add_cleanup_file(self._tmpdir)
        path = os.path.join(self._tmpdir, name)
        with open(path, 'w') as f:
            f.write(content)
        return path

    def cleanup(self):
        if self._tmpdir is not None:
            shutil.rmtree(self._tmpdir, ignore_errors=True)
            self._tmpdir = None

    def discover(self):
        """The modules a search finds, each as mac, ip, name, version, local_ip (a search that finds none
        is an empty list; a run that could not search fails the module)."""
        run = self.run('discover', [])
        modules = [module_of(r) for r in run.of_type('module')]
        if run.rc not in (0, 1):
            self.module.fail_json(msg='zykcfg-cli discover failed: %s' % run.message(), rc=run.rc,
                                  cmd=run.argv, stderr=run.stderr)
        return modules


def select_modules(module, modules, targets):
    """The modules that targets name (MACs in any spelling, addresses, or "all"); fails naming any target
    that no module answers to."""
    if not targets or targets == ['all']:
        return list(modules)
    chosen, missing = [], []
    for target in targets:
        key = ''.join(ch for ch in str(target).upper() if ch.isalnum())
        found = [m for m in modules if m['ip'] == target or m['mac'].upper() == key]
        if not found:
            missing.append(str(target))
        for m in found:
            if m not in chosen:
                chosen.append(m)
    if missing:
        module.fail_json(msg='no module answered the search as %s' % ', '.join(missing), modules=modules)
    return chosen


# Options the three modules share, documented in each module's DOCUMENTATION.
COMMON_ARGS = dict(
    cli=dict(type='path'),
    hosts=dict(type='list', elements='str'),
    wait=dict(type='int'),
    cfg=dict(type='path'),
    db=dict(type='path'),
)
