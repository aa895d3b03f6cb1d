#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: zykcfg_profile
short_description: Modules that hold a parameter profile
description:
  - Compares each target module with a profile (C(zykcfg-cli diff)) and writes the profile
    (C(zykcfg-cli apply), every written command read back) only to the modules where some value differs.
  - Reports C(changed) only when some value differed. In diff mode shows, per module, the commands whose
    values differ. In check mode compares and writes nothing.
  - With O(sheet), each module gets the profile with its row of the provisioning sheet over it, as
    C(zykcfg-cli apply --sheet) merges them.
version_added: "1.0.0"
author: ZykCfg developers
extends_documentation_fragment:
  - zykcfg.fleet.cli
  - zykcfg.fleet.cli.changes
options:
  profile:
    description:
      - Path of the profile on the controller (searched like the files of M(ansible.builtin.copy)); its
        content is sent to the managed host.
      - Exactly one of O(profile) and O(content).
    type: path
  content:
    description: The profile itself, one C(COMMAND=VALUES) line per command.
    type: str
  sheet:
    description:
      - Path of a provisioning sheet on the controller, a CSV file whose first column is a module's MAC and
        whose other columns are commands; a filled cell overrides the profile for that module. The sheet
        names the modules.
      - Exactly one of O(sheet), O(sheet_content) and O(targets).
    type: path
  sheet_content:
    description: A provisioning sheet's text.
    type: str
  targets:
    description:
      - The modules by MAC or address, or the single word C(all) for every module that answers the search.
    type: list
    elements: str
  backup_dir:
    description:
      - Folder on the managed host for the values each module held before it was written, one profile per
        module that restores it (C(apply --backup-dir)). Without it zykcfg-cli keeps them where it keeps
        them by default (C(backups) beside its C(Cfg.ini)).
    type: path
notes:
  - A write that a module does not confirm fails the task, naming the module and the command.
seealso:
  - module: zykcfg.fleet.zykcfg_facts
'''

EXAMPLES = r'''
- name: Every pump of the site holds the pump profile
  zykcfg.fleet.zykcfg_profile:
    profile: files/pump.profile
    targets: all

- name: Two modules, inline, keeping what they held before
  zykcfg.fleet.zykcfg_profile:
    content: |
      HEARTDT=site-a
      UARTTE=fast
    targets: [02A00A01000A, 10.1.0.11]
    backup_dir: /var/lib/zykcfg/backups

- name: Per-module addresses from a provisioning sheet
  zykcfg.fleet.zykcfg_profile:
    profile: files/pump.profile
    sheet: "files/{{ inventory_hostname }}.csv"
'''

RETURN = r'''
modules:
  description: Each module compared, with the commands whose values differed before the run.
  returned: always
  type: list
  elements: dict
  contains:
    mac:
      description: The module's MAC.
      type: str
    ip:
      description: The module's address.
      type: str
    differences:
      description: Per differing command, C(command), C(module) (what the module held, null when it could
        not be read) and C(profile) (what the profile wants).
      type: list
      elements: dict
results:
  description: The JSON records of C(zykcfg-cli apply) for each command written and read back.
  returned: when something was written
  type: list
  elements: dict
backups:
  description: Paths on the managed host of the backups C(zykcfg-cli apply) made of the modules written.
  returned: always
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zykcfg.fleet.plugins.module_utils.zykcfg_cli import (
    COMMON_ARGS, ZykCfgCli, module_text)

CONFIRMED = ('confirmed', 'ok')


def read_text(module, path):
    try:
        with open(path) as f:
            return f.read()
    except (IOError, OSError) as e:
        module.fail_json(msg='%s cannot be read: %s' % (path, e))


def entries_of(records):
    """Per module (mac, ip) the commands and values the CLI would send, in the order it listed them."""
    plan = {}
    order = []
    for r in records:
        if not r.get('mac') and not r.get('ip'):
            continue
        if 'command' in r and 'value' in r:
            command, value = r['command'], r['value']
        elif isinstance(r.get('send'), str) and r['send'].startswith('AT+') and '=' in r['send']:
            command, value = r['send'][3:].split('=', 1)
        else:
            continue
        key = (r.get('mac') or '', r.get('ip') or '')
        if key not in plan:
            plan[key] = []
            order.append(key)
        plan[key].append((command, value))
    return [(key, plan[key]) for key in order]


def differences_of(run, wanted):
    """The commands a diff run lists, as command, module (None when unread) and profile."""
    found = []
    for r in run.records:
        command = r.get('command')
        if not command or r.get('type') in ('warning', 'summary'):
            continue
        held = None
        if r.get('status', 'ok') == 'ok':
            held = r['module'] if 'module' in r else r.get('value')
        found.append(dict(command=command, module=held, profile=r.get('profile', wanted.get(command))))
    return found


def diff_text(entries):
    return ''.join('%s=%s\n' % (c, v) for c, v in entries)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            profile=dict(type='path'),
            content=dict(type='str'),
            sheet=dict(type='path'),
            sheet_content=dict(type='str'),
            targets=dict(type='list', elements='str'),
            backup_dir=dict(type='path'),
            **COMMON_ARGS
        ),
        mutually_exclusive=[('profile', 'content'), ('sheet', 'sheet_content', 'targets')],
        required_one_of=[('profile', 'content'), ('sheet', 'sheet_content', 'targets')],
        supports_check_mode=True,
    )
    p = module.params
    cli = ZykCfgCli(module)

    profile = cli.temp_file('wanted.profile', p['content'] if p['content'] is not None else read_text(module, p['profile']))
    sheet_text = p['sheet_content'] if p['sheet_content'] is not None else (read_text(module, p['sheet']) if p['sheet'] else None)
    if sheet_text is not None:
        choose = ['--sheet', cli.temp_file('modules.csv', sheet_text)]
    elif p['targets'] == ['all']:
        choose = ['--selected-all']
    else:
        choose = list(p['targets'])

    # The CLI finds the modules and, with a sheet, merges each one's row over the profile: what it would send
    # is what each module should hold.
    plan = cli.run('apply', [profile] + choose + ['--dry-run'])
    if plan.rc != 0:
        module.fail_json(msg='zykcfg-cli apply --dry-run failed: %s' % plan.message(), rc=plan.rc, cmd=plan.argv)
    modules = []
    for number, ((mac, ip), entries) in enumerate(entries_of(plan.records)):
        wanted = profile if sheet_text is None else cli.temp_file('module%d.profile' % number, diff_text(entries))
        compared = cli.run('diff', [mac or ip, wanted])
        differences = differences_of(compared, dict(entries))
        if compared.rc not in (0, 1) or (compared.rc == 1 and not differences):
            module.fail_json(msg='zykcfg-cli diff of module %s failed: %s' % (module_text(dict(mac=mac, ip=ip)), compared.message()),
                             rc=compared.rc, cmd=compared.argv)
        modules.append(dict(mac=mac, ip=ip, differences=differences, profile_path=wanted))

    changed_modules = [m for m in modules if m['differences']]
    result = dict(changed=bool(changed_modules), backups=[],
                  modules=[dict(mac=m['mac'], ip=m['ip'], differences=m['differences']) for m in modules])
    if module._diff:
        result['diff'] = [dict(before_header='%s (%s)' % (m['mac'], m['ip']), after_header='profile',
                               before=''.join('%s=%s\n' % (d['command'], d['module'] if d['module'] is not None else '(not read)')
                                              for d in m['differences']),
                               after=''.join('%s=%s\n' % (d['command'], d['profile']) for d in m['differences']))
                          for m in changed_modules]
    if module.check_mode or not changed_modules:
        cli.cleanup()
        module.exit_json(**result)

    backup = []
    if p['backup_dir']:
        if not cli.supports('apply', '--backup-dir'):
            module.fail_json(msg='backup_dir: this zykcfg-cli (%s) keeps no backups (apply has no --backup-dir)' % cli.cli, **result)
        backup = ['--backup-dir', p['backup_dir']]
    by_profile = {}
    for m in changed_modules:
        by_profile.setdefault(m['profile_path'], []).append(m['mac'] or m['ip'])
    records, failures = [], []
    for path, names in by_profile.items():
        run = cli.run('apply', [path] + names + backup)
        written = [r for r in run.records if r.get('command') and r.get('type') not in ('warning', 'summary')]
        records += written
        for r in written:
            outcome = r.get('result', r.get('status'))
            if outcome not in CONFIRMED:
                why = r.get('message') or r.get('answer') or r.get('read_back') or ''
                failures.append('module %s: %s %s%s' % (module_text(r), r['command'], outcome, ': %s' % why if why else ''))
        for r in run.records:
            path = r.get('file') if r.get('type') == 'backup' else None
            if isinstance(path, str) and path not in result['backups']:
                result['backups'].append(path)
        if run.rc != 0 and not failures:
            failures.append('zykcfg-cli apply to %s failed: %s' % (', '.join(names), run.message()))
    result['results'] = records
    cli.cleanup()
    if failures:
        module.fail_json(msg='; '.join(failures), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
