# Reading zykcfg-cli's JSON lines: every spelling a subcommand prints, older and current, comes out with the
# same record types and field names, and lines that are no JSON object are left out.
import importlib.util
import os
import sys
import unittest

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
_PATH = os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'ansible'),
                     'plugins', 'module_utils', 'zykcfg_cli.py')
_spec = importlib.util.spec_from_file_location('zykcfg_cli', _PATH)
cli = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(cli)


class ParseRecords(unittest.TestCase):
    CASES = [
        # (what, line, type, fields it must carry)
        ('discover, older', '{"ip":"10.1.0.10","local":"10.1.0.1","mac":"02A00A01000A","name":"N","version":"V1"}',
         'module', {'local_ip': '10.1.0.1', 'mac': '02A00A01000A'}),
        ('discover', '{"type":"module","ip":"10.1.0.10","local_ip":"10.1.0.1","mac":"02A00A01000A","name":"N","version":"V1"}',
         'module', {'local_ip': '10.1.0.1'}),
        ('diff, older', '{"cmd":"HEARTTM","ip":"10.1.0.10","mac":"M","module":"30","profile":"45","status":"ok"}',
         'value', {'command': 'HEARTTM', 'module': '30', 'profile': '45'}),
        ('apply, older', '{"cmd":"HEARTTM","ip":"I","mac":"M","read_back":"45","result":"confirmed","written":"45"}',
         'result', {'command': 'HEARTTM', 'result': 'confirmed'}),
        ('apply --dry-run, older', '{"ip":"I","mac":"M","send":"AT+HEARTTM=45"}', 'result', {'send': 'AT+HEARTTM=45'}),
        ('read', '{"type":"value","command":"VER","mac":"M","status":"ok","value":"V1.0.3"}', 'value', {'command': 'VER'}),
        ('upgrade, older', '{"ip":"I","mac":"M","result":"confirmed","text":"t","version":"V2.0","version_before":"V1"}',
         'result', {'result': 'confirmed'}),
        ('summary, older', '{"summary":{"modules":2,"upgraded":2,"failed":0}}', 'summary', {'upgraded': 2}),
        ('summary', '{"type":"summary","status":"ok","exit":0,"modules":2}', 'summary', {'exit': 0}),
        ('warning', '{"type":"warning","message":"m"}', 'warning', {'message': 'm'}),
    ]

    def test_each_spelling(self):
        for what, line, kind, fields in self.CASES:
            with self.subTest(what):
                records = cli.parse_records(line + '\n')
                self.assertEqual(len(records), 1)
                self.assertEqual(records[0]['type'], kind)
                for key, value in fields.items():
                    self.assertEqual(records[0].get(key), value)

    def test_lines_that_are_no_object_are_left_out(self):
        text = 'IP  MAC\n{"type":"module","mac":"A"}\n{broken\n[1,2]\n\n  {"type":"summary","exit":0}  \n'
        self.assertEqual([r['type'] for r in cli.parse_records(text)], ['module', 'summary'])

    def test_current_names_win_over_older_ones(self):
        record = cli.parse_records('{"type":"value","cmd":"OLD","command":"NEW"}')[0]
        self.assertEqual(record['command'], 'NEW')


class ModuleText(unittest.TestCase):
    def test_names(self):
        self.assertEqual(cli.module_text({'mac': 'M', 'ip': 'I'}), 'M (I)')
        self.assertEqual(cli.module_text({'ip': 'I'}), 'I')
        self.assertEqual(cli.module_text({}), 'the module')


if __name__ == '__main__':
    unittest.main()
