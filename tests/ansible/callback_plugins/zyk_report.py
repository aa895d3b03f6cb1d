# -*- coding: utf-8 -*-
# Copyright: ZykCfg developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Writes what a playbook run did as one JSON file for the tests to read: per task its name and each host's
result, and the recap's figures per host. The file is named by the environment variable ZYK_ANSIBLE_REPORT."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = '''
name: zyk_report
type: aggregate
short_description: The run's results as JSON for the tests
description: Writes the results of every task per host and the recap to the file in ZYK_ANSIBLE_REPORT.
requirements:
  - enabled in callbacks_enabled
'''

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'zyk_report'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = []

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.tasks.append(dict(task=dict(name=task.get_name()), hosts={}))

    def _record(self, result, **extra):
        outcome = dict(result._result)
        outcome.update(extra)
        self.tasks[-1]['hosts'][result._host.get_name()] = outcome

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        hosts = sorted(stats.processed.keys())
        report = dict(plays=[dict(tasks=self.tasks)], stats=dict((h, stats.summarize(h)) for h in hosts))
        with open(os.environ['ZYK_ANSIBLE_REPORT'], 'w') as f:
            json.dump(report, f, default=str)
