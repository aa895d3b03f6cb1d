#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: zykcfg_firmware
short_description: Modules on a firmware version
description:
  - Searches for the target modules (C(zykcfg-cli discover)) and upgrades those not yet on
    O(expect_version) with C(zykcfg-cli upgrade --sheet), which confirms each module by the version it
    comes back with.
  - Modules already on the version are left alone; when all are, nothing runs and the task is not changed.
    A run that was interrupted is taken up by running the task again.
  - In check mode lists the modules that would be upgraded and triggers none.
version_added: "1.0.0"
author: ZykCfg developers
extends_documentation_fragment:
  - zykcfg.fleet.cli
  - zykcfg.fleet.cli.changes
options:
  image:
    description: Path of the firmware image on the managed host (copy it there first).
    type: path
    required: true
  expect_version:
    description: The version the image brings; a module counts as upgraded only when it comes back with it.
    type: str
    required: true
  targets:
    description: The modules (MACs, addresses), or C(all) for every module that answers the search.
    type: list
    elements: str
    default: [all]
  parallel:
    description: Upgrades at once (C(--parallel)).
    type: int
  max_failures:
    description: Start no further upgrade after this many modules failed (C(--max-failures)).
    type: int
  canary:
    description: Upgrade this many modules first and the rest only when all of them are confirmed
      (C(--canary)); needs a zykcfg-cli that has it.
    type: int
  journal:
    description: The rollout's journal file on the managed host (C(--journal)); needs a zykcfg-cli that
      keeps one. By default zykcfg-cli keeps it beside the upgrade history, named after the sheet and the
      image.
    type: path
  state_dir:
    description:
      - Folder on the managed host for the sheet of the modules to upgrade, kept under the same name from
        run to run so that the rollout's journal takes up an interrupted run. By default the image's folder;
        site hosts that share a folder need one each.
    type: path
  history:
    description: The upgrade history file on the managed host (C(--history)).
    type: path
  reboot_wait:
    description: Seconds to wait for each module to come back (C(--reboot-wait)).
    type: int
  force:
    description: Send an image whose size differs much from the last one for its tag (C(--force)).
    type: bool
    default: false
notes:
  - Upgrades bind UDP ports 67 and 69 on the managed host, so they run as root (C(become)).
  - Modules behind a router need a BOOTP relay on their network.
seealso:
  - module: zykcfg.fleet.zykcfg_facts
'''

EXAMPLES = r'''
- name: Copy the image to the site host
  ansible.builtin.copy:
    src: files/fw-2.0.bin
    dest: /var/lib/zykcfg/fw-2.0.bin
    mode: "0644"

- name: Every module of the site on V2.0, two at a time, one canary first
  zykcfg.fleet.zykcfg_firmware:
    image: /var/lib/zykcfg/fw-2.0.bin
    expect_version: V2.0
    parallel: 2
    max_failures: 1
    canary: 1
  become: true
'''

RETURN = r'''
upgraded:
  description: The modules the run upgraded (or would upgrade, in check mode), each with C(mac), C(ip),
    C(name), C(version) (before) and C(local_ip).
  returned: always
  type: list
  elements: dict
current:
  description: The target modules already on O(expect_version), left alone.
  returned: always
  type: list
  elements: dict
results:
  description: The JSON records of C(zykcfg-cli upgrade), one per module, and its summary.
  returned: when an upgrade ran
  type: list
  elements: dict
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zykcfg.fleet.plugins.module_utils.zykcfg_cli import (
    COMMON_ARGS, ZykCfgCli, module_text, select_modules)

GOOD = ('confirmed', 'transferred', 'ok')
# Found on the version by the rollout itself (its search before the start, or its journal).
CURRENT = ('already-current', 'already_current', 'already current')


def main():
    module = AnsibleModule(
        argument_spec=dict(
            image=dict(type='path', required=True),
            expect_version=dict(type='str', required=True),
            targets=dict(type='list', elements='str', default=['all']),
            parallel=dict(type='int'),
            max_failures=dict(type='int'),
            canary=dict(type='int'),
            journal=dict(type='path'),
            state_dir=dict(type='path'),
            history=dict(type='path'),
            reboot_wait=dict(type='int'),
            force=dict(type='bool', default=False),
            **COMMON_ARGS
        ),
        supports_check_mode=True,
    )
    p = module.params
    cli = ZykCfgCli(module)
    chosen = select_modules(module, cli.discover(), p['targets'])
    current = [m for m in chosen if m['version'] == p['expect_version']]
    pending = [m for m in chosen if m['version'] != p['expect_version']]
    result = dict(changed=bool(pending), upgraded=pending, current=current)
    if module._diff and pending:
        result['diff'] = dict(before=''.join('%s %s\n' % (m['mac'], m['version']) for m in pending),
                              after=''.join('%s %s\n' % (m['mac'], p['expect_version']) for m in pending))
    if module.check_mode or not pending:
        module.exit_json(**result)

    # The sheet keeps its name between runs: the journal of an interrupted rollout belongs to it.
    state_dir = p['state_dir'] or os.path.dirname(os.path.abspath(p['image']))
    sheet = os.path.join(state_dir, 'zykcfg-fleet-%s.csv' % os.path.splitext(os.path.basename(p['image']))[0])
    try:
        with open(sheet, 'w') as f:
            f.write('mac,ip,local_ip\n' + ''.join('%s,%s,%s\n' % (m['mac'], m['ip'], m['local_ip']) for m in pending))
    except (IOError, OSError) as e:
        module.fail_json(msg='the sheet %s cannot be written: %s (give state_dir)' % (sheet, e))
    args = ['--sheet', sheet, p['image'], '--expect-version', p['expect_version']]
    for key, option in (('parallel', '--parallel'), ('max_failures', '--max-failures'), ('canary', '--canary'),
                        ('journal', '--journal'), ('history', '--history'), ('reboot_wait', '--reboot-wait')):
        if p[key] is None:
            continue
        if key in ('canary', 'journal') and not cli.supports('upgrade', option):
            module.fail_json(msg='%s: this zykcfg-cli (%s) has no upgrade %s' % (key, cli.cli, option))
        args += [option, str(p[key])]
    if p['force']:
        args.append('--force')
    run = cli.run('upgrade', args)
    per_module = [r for r in run.records if r.get('mac') and r.get('type') not in ('warning', 'summary', 'progress')]
    result['results'] = per_module + run.of_type('summary')
    outcome = dict((r['mac'], r.get('result') or r.get('status')) for r in per_module)
    if per_module:
        # The rollout's own search or journal may have found a module done already.
        result['upgraded'] = [m for m in pending if outcome.get(m['mac']) in GOOD]
        result['current'] = current + [m for m in pending if outcome.get(m['mac']) in CURRENT]
        result['changed'] = bool(result['upgraded'])
    if run.rc != 0:
        failed = ['module %s: %s' % (module_text(r), r.get('message') or r.get('text') or outcome[r['mac']])
                  for r in per_module if outcome[r['mac']] not in GOOD + CURRENT]
        module.fail_json(msg='; '.join(failed) or 'zykcfg-cli upgrade failed: %s' % run.message(),
                         rc=run.rc, stderr=run.stderr, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
