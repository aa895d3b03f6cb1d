# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    # The options every module passes to zykcfg-cli (COMMON_ARGS in module_utils/zykcfg_cli.py).
    DOCUMENTATION = r'''
options:
  cli:
    description: Path of C(zykcfg-cli) on the managed host; by default the one on E(PATH).
    type: path
  hosts:
    description:
      - Where to look besides the broadcast, for modules behind a router (C(--hosts)); each item a
        single address, a range C(A.B.C.D-E), a network C(A.B.C.D/N) up to a /16 or C(@FILE).
    type: list
    elements: str
  wait:
    description: How long a search waits for answers, in milliseconds (C(--wait)).
    type: int
  cfg:
    description: Settings file for the search keyword, port and intervals (C(--cfg)).
    type: path
  db:
    description: Command database (C(--db)).
    type: path
'''

    # Modules that change modules: both report what they would change in check mode and show it in diff mode.
    CHANGES = r'''
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''
