-- The shipped command set of ZykCfg: a serial/CAN-to-Ethernet module.
-- The program creates the tables and the option rows itself; this file only adds rows.
-- Editors: C = drop-down list, R = radio group, T = text field (param_type column).
BEGIN;

INSERT INTO category (catg_name, catg_caption, catg_caption_en, catg_hint, catg_own_category, catg_order, catg_expand) VALUES
 ('Basic',        '基本信息',     'Basic information',  '模块的型号、版本与标识',       'Dev',         1, 1),
 ('Network',      '网络设置',     'Network',            '以太网地址与端口',             'Dev',         2, 1),
 ('SocketA',      'Socket A',     'Socket A',           '第一路网络连接',               'Network',     1, 1),
 ('SocketAAdv',   'Socket A 高级','Socket A advanced',  '短连接与超时',                 'SocketA',     1, 0),
 ('SocketAKeep',  '保活',         'Keep-alive',         'TCP 保活探测',                 'SocketAAdv',  1, 0),
 ('SocketB',      'Socket B',     'Socket B',           '第二路网络连接',               'Network',     2, 0),
 ('Serial',       '串口设置',     'Serial port',        'RS232/RS485 线路参数',         'Dev',         3, 1),
 ('SerialFrame',  '串口打包',     'Serial framing',     '串口数据打包规则',             'Serial',      1, 0),
 ('Can',          'CAN 设置',     'CAN bus',            'CAN 总线参数',                 'Dev',         4, 0),
 ('CanFilter',    'CAN 过滤',     'CAN filter',         'CAN 接收过滤',                 'Can',         1, 0),
 ('Advanced',     '高级设置',     'Advanced',           '注册包、心跳包与时间同步',     'Dev',         5, 0),
 ('Heartbeat',    '心跳包',       'Heartbeat',          '定时发送的心跳数据',           'Advanced',    1, 0);

INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES
 ('VER', 'Basic', 1), ('MID', 'Basic', 2), ('MAC', 'Basic', 3), ('E', 'Basic', 4), ('WEBU', 'Basic', 5),
 ('WANN', 'Network', 10), ('DNS', 'Network', 11), ('WEBPORT', 'Network', 12), ('SEARCH', 'Network', 13),
 ('SOCKA', 'SocketA', 20), ('SOCKPORTA', 'SocketA', 21), ('SOCKLKA', 'SocketA', 22),
 ('SHORTOA', 'SocketAAdv', 23), ('TCPTOA', 'SocketAAdv', 24),
 ('KEEPALIVEA', 'SocketAKeep', 25),
 ('SOCKBEN', 'SocketB', 30), ('SOCKB', 'SocketB', 31), ('SOCKPORTB', 'SocketB', 32),
 ('UART', 'Serial', 40), ('UARTTE', 'Serial', 41), ('RFCEN', 'Serial', 42),
 ('UARTFT', 'SerialFrame', 43), ('UARTFL', 'SerialFrame', 44),
 ('CANBAUD', 'Can', 50), ('CANMODE', 'Can', 51), ('CANTRANS', 'Can', 52),
 ('CANFILTER', 'CanFilter', 53), ('CANFT', 'CanFilter', 54),
 ('REGEN', 'Advanced', 60), ('NTPSER', 'Advanced', 61), ('NTPEN', 'Advanced', 62),
 ('HEARTEN', 'Heartbeat', 63), ('HEARTTM', 'Heartbeat', 64), ('HEARTDT', 'Heartbeat', 65),
 ('ENTM', 'Advanced', 90), ('Z', 'Advanced', 91), ('RELD', 'Advanced', 92);

-- What a module only reports: read into the grid and into profiles as comments, never set.
UPDATE cmd SET cmd_read_only = 1 WHERE cmd_name IN ('VER', 'MAC', 'SOCKLKA');

INSERT INTO param (param_name, param_caption, param_caption_en, param_hint, param_type, param_optional, param_def, param_own_cmd, param_order) VALUES
 ('ver_fw',        '固件版本',     'Firmware version',   '只读',                         'TcxTextEditProperties',   '', '', 'VER', 1),
 ('mid_name',      '模块名称',     'Module name',        '最多 20 个字符',               'TcxTextEditProperties',   '', 'ZYK-VX', 'MID', 1),
 ('mac_addr',      'MAC 地址',     'MAC address',        '12 位十六进制，只读',          'TcxTextEditProperties',   '', '', 'MAC', 1),
 ('echo_mode',     '回显',         'Echo',               '配置模式下是否回显指令',       'TcxRadioGroupProperties', 'on,off', 'on', 'E', 1),
 ('web_user',      '网页用户名',   'Web user name',      '',                             'TcxTextEditProperties',   '', 'admin', 'WEBU', 1),
 ('web_pass',      '网页密码',     'Web password',       '',                             'TcxTextEditProperties',   '', 'admin', 'WEBU', 2),
 ('wan_mode',      '地址类型',     'Address mode',       '静态地址或 DHCP',              'TcxComboBoxProperties',   'STATIC,DHCP', 'STATIC', 'WANN', 1),
 ('wan_ip',        'IP 地址',      'IP address',         '',                             'TcxTextEditProperties',   '', '192.168.0.7', 'WANN', 2),
 ('wan_mask',      '子网掩码',     'Subnet mask',        '',                             'TcxTextEditProperties',   '', '255.255.255.0', 'WANN', 3),
 ('wan_gateway',   '网关',         'Gateway',            '',                             'TcxTextEditProperties',   '', '192.168.0.1', 'WANN', 4),
 ('dns_server',    'DNS 服务器',   'DNS server',         '',                             'TcxTextEditProperties',   '', '208.67.222.222', 'DNS', 1),
 ('web_port',      '网页端口',     'Web port',           '1-65535',                      'TcxTextEditProperties',   '', '80', 'WEBPORT', 1),
 ('search_port',   '搜索端口',     'Search port',        '',                             'TcxTextEditProperties',   '', '48899', 'SEARCH', 1),
 ('search_word',   '搜索关键字',   'Search keyword',     '',                             'TcxTextEditProperties',   '', 'ZYK-SEARCH', 'SEARCH', 2),
 ('socka_proto',   '工作方式',     'Protocol',           '',                             'TcxComboBoxProperties',   'TCPS,TCPC,UDPS,UDPC,HTPC', 'TCPS', 'SOCKA', 1),
 ('socka_addr',    '远端地址',     'Remote address',     'IP 地址或域名',                'TcxTextEditProperties',   '', '192.168.0.201', 'SOCKA', 2),
 ('socka_port',    '远端端口',     'Remote port',        '',                             'TcxTextEditProperties',   '', '8234', 'SOCKA', 3),
 ('socka_lport',   '本地端口',     'Local port',         '0 表示随机端口',               'TcxTextEditProperties',   '', '0', 'SOCKPORTA', 1),
 ('socka_link',    '连接状态',     'Link state',         '只读',                         'TcxTextEditProperties',   '', '', 'SOCKLKA', 1),
 ('socka_short',   '短连接',       'Short connection',   '',                             'TcxRadioGroupProperties', 'on,off', 'off', 'SHORTOA', 1),
 ('socka_short_s', '短连接时间(秒)','Short time (s)',    '2-255',                        'TcxTextEditProperties',   '', '3', 'SHORTOA', 2),
 ('socka_timeout', '超时重启(秒)', 'Restart timeout (s)','0 表示不重启',                'TcxTextEditProperties',   '', '0', 'TCPTOA', 1),
 ('socka_keep',    '保活',         'Keep-alive',         '',                             'TcxRadioGroupProperties', 'on,off', 'on', 'KEEPALIVEA', 1),
 ('socka_keep_s',  '保活间隔(秒)', 'Interval (s)',       '',                             'TcxTextEditProperties',   '', '60', 'KEEPALIVEA', 2),
 ('sockb_enable',  '启用',         'Enabled',            '',                             'TcxRadioGroupProperties', 'on,off', 'off', 'SOCKBEN', 1),
 ('sockb_proto',   '工作方式',     'Protocol',           '',                             'TcxComboBoxProperties',   'TCPC,UDPC', 'TCPC', 'SOCKB', 1),
 ('sockb_addr',    '远端地址',     'Remote address',     '',                             'TcxTextEditProperties',   '', '192.168.0.202', 'SOCKB', 2),
 ('sockb_port',    '远端端口',     'Remote port',        '',                             'TcxTextEditProperties',   '', '8235', 'SOCKB', 3),
 ('sockb_lport',   '本地端口',     'Local port',         '',                             'TcxTextEditProperties',   '', '0', 'SOCKPORTB', 1),
 ('uart_baud',     '波特率',       'Baud rate',          '',                             'TcxComboBoxProperties',   '1200,2400,4800,9600,19200,38400,57600,115200,230400,460800', '115200', 'UART', 1),
 ('uart_bits',     '数据位',       'Data bits',          '',                             'TcxComboBoxProperties',   '5,6,7,8', '8', 'UART', 2),
 ('uart_stop',     '停止位',       'Stop bits',          '',                             'TcxComboBoxProperties',   '1,2', '1', 'UART', 3),
 ('uart_parity',   '校验位',       'Parity',             '',                             'TcxComboBoxProperties',   'NONE,ODD,EVEN,MARK,SPACE', 'NONE', 'UART', 4),
 ('uart_flow',     '流控',         'Flow control',       'NFC 无流控，FC 硬件流控',      'TcxComboBoxProperties',   'NFC,FC', 'NFC', 'UART', 5),
 ('uart_speed',    '串口模式',     'Serial mode',        '',                             'TcxRadioGroupProperties', 'FAST,NORMAL', 'NORMAL', 'UARTTE', 1),
 ('rfc_enable',    'RFC2217',      'RFC 2217',           '',                             'TcxRadioGroupProperties', 'on,off', 'off', 'RFCEN', 1),
 ('uart_ft',       '打包间隔(ms)', 'Frame gap (ms)',     '',                             'TcxTextEditProperties',   '', '50', 'UARTFT', 1),
 ('uart_fl',       '打包长度',     'Frame length',       '',                             'TcxTextEditProperties',   '', '1024', 'UARTFL', 1),
 ('can_baud',      'CAN 波特率',   'CAN bit rate',       '',                             'TcxComboBoxProperties',   '5K,10K,20K,50K,100K,125K,250K,500K,800K,1000K', '250K', 'CANBAUD', 1),
 ('can_mode',      '工作模式',     'Mode',               '',                             'TcxComboBoxProperties',   'NORMAL,LISTEN,LOOPBACK', 'NORMAL', 'CANMODE', 1),
 ('can_trans',     '转换方式',     'Conversion',         '',                             'TcxRadioGroupProperties', 'TRANS,ID', 'TRANS', 'CANTRANS', 1),
 ('can_filter_id', '过滤 ID',      'Filter ID',          '十六进制',                     'TcxTextEditProperties',   '', '00000000', 'CANFILTER', 1),
 ('can_filter_mask','过滤掩码',    'Filter mask',        '十六进制',                     'TcxTextEditProperties',   '', '00000000', 'CANFILTER', 2),
 ('can_frame',     '帧类型',       'Frame type',         '',                             'TcxComboBoxProperties',   'STD,EXT', 'STD', 'CANFT', 1),
 ('reg_type',      '注册包',       'Registration packet','',                             'TcxComboBoxProperties',   'OFF,MAC,ID,USER', 'OFF', 'REGEN', 1),
 ('ntp_server',    '时间服务器',   'Time server',        '',                             'TcxTextEditProperties',   '', 'pool.ntp.org', 'NTPSER', 1),
 ('ntp_enable',    '时间同步',     'Time sync',          '',                             'TcxRadioGroupProperties', 'on,off', 'off', 'NTPEN', 1),
 ('heart_enable',  '心跳包',       'Heartbeat',          '',                             'TcxRadioGroupProperties', 'on,off', 'off', 'HEARTEN', 1),
 ('heart_time',    '间隔(秒)',     'Interval (s)',       '',                             'TcxTextEditProperties',   '', '30', 'HEARTTM', 1),
 ('heart_data',    '心跳数据',     'Data',               '',                             'TcxTextEditProperties',   '', 'heart', 'HEARTDT', 1);

INSERT INTO perform (pfm_name, pfm_caption, pfm_caption_en, pfm_bolda, pfm_content, pfm_order) VALUES
 ('Z',      '重启模块',     'Restart',            1, '', 1),
 ('RELD',   '恢复出厂设置', 'Factory reset',      1, '', 2),
 ('ENTM',   '退出配置模式', 'Leave config mode',  0, '', 3),
 ('QVER',   '查询版本',     'Query version',      0, 'AT+VER[0d][0a]', 4),
 ('QLINK',  '连接状态',     'Link state',         0, 'AT+SOCKLKA[0d][0a]', 5),
 ('CLRCNT', '清除计数',     'Clear counters',     0, 'AT+CLRCNT[0d][0a]', 6);

COMMIT;
