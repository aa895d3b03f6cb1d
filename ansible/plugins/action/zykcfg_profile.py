# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Reads the profile and the sheet named on the controller and hands their text to the module on the
managed host, which writes nothing of them outside its own temporary folder."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible.errors import AnsibleActionFail, AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase


class ActionModule(ActionBase):

    def _controller_text(self, path):
        try:
            found = self._find_needle('files', path)
            with open(found, 'rb') as f:
                return to_text(f.read(), errors='surrogate_or_strict')
        except (AnsibleError, IOError, OSError, UnicodeError) as e:
            raise AnsibleActionFail('%s cannot be read on the controller: %s' % (path, to_text(e)))

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp
        args = dict(self._task.args)
        for path_key, text_key in (('profile', 'content'), ('sheet', 'sheet_content')):
            if args.get(path_key) is None:
                continue
            if args.get(text_key) is not None:
                raise AnsibleActionFail('%s and %s exclude each other' % (path_key, text_key))
            args[text_key] = self._controller_text(args.pop(path_key))
        result.update(self._execute_module(module_name='zykcfg.fleet.zykcfg_profile', module_args=args, task_vars=task_vars))
        return result
