#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: zykcfg_facts
short_description: The modules a site host finds, as facts
description:
  - Runs C(zykcfg-cli discover --json) on the managed host (the site's host, in the modules' broadcast
    domain) and sets the fact C(zykcfg_modules).
  - Reads only; runs in check mode as well.
version_added: "1.0.0"
author: ZykCfg developers
extends_documentation_fragment:
  - zykcfg.fleet.cli
notes:
  - A search that finds no module gives an empty list, not a failure.
seealso:
  - module: zykcfg.fleet.zykcfg_profile
  - module: zykcfg.fleet.zykcfg_firmware
'''

EXAMPLES = r'''
- name: Find the modules of each site
  zykcfg.fleet.zykcfg_facts:

- name: Modules behind the site's router too
  zykcfg.fleet.zykcfg_facts:
    cli: /opt/zykcfg/bin/zykcfg-cli
    hosts:
      - 10.3.0.0/22
      - 192.168.9.20-40

- name: Show them
  ansible.builtin.debug:
    msg: "{{ zykcfg_modules | map(attribute='mac') | list }}"
'''

RETURN = r'''
ansible_facts:
  description: Facts added.
  returned: always
  type: dict
  contains:
    zykcfg_modules:
      description: The modules that answered, in the order they answered.
      returned: always
      type: list
      elements: dict
      contains:
        mac:
          description: The module's MAC, 12 hex digits.
          type: str
          sample: 02A00A01000A
        ip:
          description: The module's IPv4 address.
          type: str
          sample: 10.1.0.10
        name:
          description: The module's name.
          type: str
        version:
          description: The module's firmware version.
          type: str
          sample: V1.0.3
        local_ip:
          description: The site host's address the module answered on.
          type: str
          sample: 10.1.0.1
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zykcfg.fleet.plugins.module_utils.zykcfg_cli import COMMON_ARGS, ZykCfgCli


def main():
    module = AnsibleModule(argument_spec=dict(COMMON_ARGS), supports_check_mode=True)
    cli = ZykCfgCli(module)
    modules = cli.discover()
    module.exit_json(changed=False, ansible_facts=dict(zykcfg_modules=modules))


if __name__ == '__main__':
    main()
