
CREATE TABLE admmb (
    mb001 character varying(20) NOT NULL,
    mb002 character varying(60),
    mb003 character varying(20),
    mb004 character varying(40),
    mb005 character varying(20),
    mb006 character varying(20),
    mb007 character varying(20),
    mb008 character varying(20),
    mb009 character varying(1),
    mb010 character varying(1),
    mb011 character varying(60),
    mb012 character varying(20),
    mb013 character varying(20)
);

CREATE TABLE admmd (
    md001 character varying(20) NOT NULL,
    md002 character varying(20) NOT NULL,
    md003 character varying(60),
    md004 character varying(60)
);

CREATE TABLE admmq (
    mq001 character varying(20) NOT NULL,
    mq002 character varying(4) NOT NULL,
    mq003 character varying(1),
    mq004 character varying(1),
    mq005 character varying(20),
    mq006 character varying(1),
    mq007 character varying(1),
    mq008 character varying(1)
);

CREATE TABLE admmr (
    mr001 character varying(20) NOT NULL,
    mr002 character varying(20) NOT NULL,
    mr003 character varying(20),
    mr004 character varying(20),
    mr005 character varying(20),
    mr006 character varying(20),
    mr007 character varying(20),
    mr008 character varying(20),
    mr009 character varying(4),
    mr010 character varying(20),
    mr011 bigint NOT NULL
);

CREATE TABLE admmt (
    mt001 character varying(20) NOT NULL,
    mt002 character varying(4) NOT NULL,
    mt003 character varying(4) NOT NULL,
    mt004 character varying(20),
    mt005 character varying(20),
    mt006 character varying(30)
);

CREATE TABLE admnh (
    nh001 character varying(20) NOT NULL,
    nh002 character varying(60),
    nh003 text
);

CREATE TABLE admtj (
    tj001 character varying(20) NOT NULL,
    tj002 character varying(4) NOT NULL,
    tj003 character varying(20) NOT NULL,
    tj005 character varying(255)
);

CREATE TABLE admtk (
    tk001 character varying(20) NOT NULL,
    tk002 character varying(60),
    tk003 character varying(1)
);

CREATE TABLE admtl (
    tl001 character varying(20) NOT NULL,
    tl002 character varying(4) NOT NULL,
    tl003 character varying(20),
    tl005 character varying(4),
    tl006 character varying(20),
    tl010 character varying(1),
    tl011 bigint,
    tl012 character varying(255),
    tl013 character varying(20)
);

CREATE TABLE arvcc (
    cc001 character varying(4) NOT NULL,
    cc002 character varying(11) NOT NULL,
    cc003 character varying(8),
    cc005 character varying(10),
    cc010 character varying(8),
    cc011 character varying(1)
);

CREATE TABLE arvcd (
    cd001 character varying(4) NOT NULL,
    cd002 character varying(11) NOT NULL,
    cd003 character varying(4) NOT NULL,
    cd004 character varying(20),
    cd005 character varying(60),
    cd006 character varying(60),
    cd007 character varying(4),
    cd008 double precision,
    cd010 character varying(4),
    cd011 character varying(11),
    cd012 character varying(4),
    cd016 character varying(10),
    cd022 character varying(4),
    cd023 double precision,
    cd033 character varying(4),
    cd035 bigint,
    cd038 character varying(4),
    cd040 character varying(1)
);

CREATE TABLE attach (
    parent character varying(20) NOT NULL,
    companyid character varying(10) NOT NULL,
    keyvalues character varying(255) NOT NULL,
    seqno bigint NOT NULL,
    userid character varying(10),
    type character varying(10),
    filename character varying(255),
    docid character varying(40),
    revision bigint,
    adddate character varying(8),
    addtime character varying(8),
    keyfields character varying(255)
);

CREATE TABLE attachfile (
    parent character varying(20) NOT NULL,
    companyid character varying(10) NOT NULL,
    keyvalues character varying(255) NOT NULL,
    seqno bigint NOT NULL,
    filesize bigint,
    content bytea
);

CREATE TABLE cmsmc (
    mc001 character varying(10) NOT NULL,
    mc002 character varying(20),
    mc003 character varying(1)
);

CREATE TABLE cmsmf (
    mf001 character varying(4) NOT NULL,
    mf002 character varying(20),
    mf003 bigint,
    mf004 bigint,
    mf005 bigint,
    mf006 bigint
);

CREATE TABLE cmsmk (
    mk001 character varying(10) NOT NULL,
    mk002 character varying(10),
    mk003 character varying(10),
    mk004 character varying(1)
);

CREATE TABLE cmsmq (
    mq001 character varying(4) NOT NULL,
    mq002 character varying(10),
    mq003 character varying(2),
    mq004 character varying(30),
    mq005 character varying(1),
    mq006 character varying(1),
    mq007 character varying(1),
    mq008 character varying(1)
);

CREATE TABLE cmsmu (
    mu001 character varying(4) NOT NULL,
    mu002 character varying(10) NOT NULL
);

CREATE TABLE cmsni (
    ni001 character varying(10) NOT NULL,
    ni002 character varying(10) NOT NULL,
    ni003 character varying(30)
);

CREATE TABLE dmsdoc (
    docid character varying(40) NOT NULL,
    revision character varying(20) NOT NULL,
    docname character varying(255),
    doctype character varying(10),
    filesize bigint,
    content bytea
);

CREATE TABLE docus (
    ncondition character varying(60) NOT NULL,
    creator character varying(10) NOT NULL,
    programme character varying(20) NOT NULL,
    create_date character varying(8),
    activepage bigint,
    vcondition text
);

CREATE TABLE f2link (
    lk001 character varying(1) NOT NULL,
    lk002 character varying(20) NOT NULL,
    lk003 character varying(4) NOT NULL,
    lk004 character varying(20),
    lk005 character varying(4)
);

CREATE TABLE gmpma (
    ma001 character varying(10),
    ma007 character varying(10),
    ma068 character varying(1),
    ma069 double precision
);

CREATE TABLE invmb (
    mb001 character varying(20) NOT NULL,
    mb002 character varying(60),
    mb003 character varying(60),
    mb004 character varying(4),
    mb005 character varying(4),
    mb006 character varying(4),
    mb010 character varying(1),
    mb011 character varying(1),
    mb030 bigint,
    mb077 character varying(6),
    mb091 character varying(1),
    mb145 character varying(1),
    mb020 character varying(40),
    mb021 character varying(20)
);

CREATE TABLE invmc (
    mc001 character varying(20) NOT NULL,
    mc002 character varying(10) NOT NULL,
    mc003 double precision,
    mc010 character varying(10)
);

CREATE TABLE invmd (
    md001 character varying(20) NOT NULL,
    md002 character varying(4) NOT NULL,
    md003 double precision
);

CREATE TABLE mljobque (
    ml001 character varying(10) NOT NULL,
    ml002 character varying(20) NOT NULL,
    ml003 character varying(255) NOT NULL,
    ml004 character varying(10),
    ml005 character varying(17),
    ml006 text
);

CREATE TABLE mlsmc (
    mc001 character varying(20) NOT NULL,
    mc002 character varying(4) NOT NULL,
    mc006 character varying(1),
    mc007 character varying(1),
    mc008 character varying(1),
    mc009 character varying(1)
);

CREATE TABLE mlsme (
    me001 character varying(20) NOT NULL,
    me002 character varying(20) NOT NULL,
    me003 character varying(20) NOT NULL,
    me004 character varying(20) NOT NULL,
    me005 character varying(20) NOT NULL,
    me006 character varying(20) NOT NULL,
    me007 text
);

CREATE TABLE numfd (
    fd001 character varying(20) NOT NULL,
    fd002 character varying(20) NOT NULL,
    fd003 bigint,
    fd004 bigint
);

CREATE TABLE portd (
    td001 character varying(4) NOT NULL,
    td002 character varying(11) NOT NULL,
    td003 character varying(4) NOT NULL,
    td004 character varying(20),
    td017 character varying(10),
    td025 character varying(1),
    td029 character varying(20)
);

CREATE TABLE purma (
    ma001 character varying(10) NOT NULL,
    ma002 character varying(20),
    ma003 character varying(60),
    ma012 character varying(1)
);

CREATE TABLE purmd (
    md001 character varying(10) NOT NULL,
    md002 character varying(20) NOT NULL,
    md003 character varying(1)
);

CREATE TABLE qmsma (
    ma001 character varying(1),
    ma002 character varying(1),
    ma003 character varying(1),
    ma004 character varying(1),
    ma005 character varying(1),
    ma006 character varying(1),
    ma007 character varying(1),
    ma008 character varying(1),
    ma009 character varying(1),
    ma010 character varying(1),
    ma011 character varying(1)
);

CREATE TABLE qmsmc (
    mc001 character varying(20) NOT NULL,
    mc002 character varying(1),
    mc003 character varying(4)
);

CREATE TABLE qmsme (
    me001 character varying(6) NOT NULL,
    me002 character varying(30),
    me003 character varying(1),
    me004 character varying(2),
    me005 character varying(255),
    me006 character varying(1),
    me007 character varying(1),
    me008 double precision,
    me009 double precision
);

CREATE TABLE qmsmg (
    mg001 character varying(20) NOT NULL,
    mg004 character varying(6) NOT NULL,
    mg002 character varying(1),
    mg003 character varying(1),
    mg005 character varying(2),
    mg006 character varying(255),
    mg007 character varying(1),
    mg008 double precision,
    mg009 double precision,
    mg010 character varying(255),
    mg011 double precision,
    mg012 character varying(1),
    mg013 bigint
);

CREATE TABLE qmsmh (
    mh001 character varying(10) NOT NULL,
    mh002 character varying(30)
);

CREATE TABLE qmsmi (
    mi001 character varying(6) NOT NULL,
    mi002 character varying(20) NOT NULL,
    mi003 character varying(4) NOT NULL,
    mi004 character varying(6) NOT NULL,
    mi005 character varying(10) NOT NULL,
    mi006 character varying(30)
);

CREATE TABLE qmsmj (
    mj001 character varying(20) NOT NULL,
    mj002 character varying(6) NOT NULL,
    mj003 character varying(4),
    mj004 double precision,
    mj005 double precision,
    mj006 double precision
);

CREATE TABLE qmsmn (
    mn001 character varying(20) NOT NULL,
    mn002 character varying(6) NOT NULL,
    mn003 character varying(255) NOT NULL,
    mn004 character varying(1)
);

CREATE TABLE qmsta (
    ta001 character varying(4) NOT NULL,
    ta002 character varying(11) NOT NULL,
    ta003 character varying(4) NOT NULL,
    tac04 character varying(4) NOT NULL,
    ta026 character varying(4) NOT NULL,
    ta004 character varying(8),
    ta005 character varying(8),
    ta006 character varying(10),
    ta007 double precision,
    ta008 double precision,
    ta009 double precision,
    ta010 character varying(20),
    ta011 character varying(1),
    ta012 character varying(1),
    ta013 double precision,
    ta014 character varying(1),
    ta015 character varying(255),
    ta016 character varying(4),
    ta017 character varying(11),
    ta018 character varying(4),
    ta019 character varying(8),
    ta020 character varying(10),
    ta021 character varying(1),
    ta022 double precision,
    ta023 double precision,
    ta024 double precision,
    ta025 double precision,
    ta027 character varying(80),
    ta028 double precision,
    ta029 character varying(8),
    ta030 character varying(10),
    ta031 double precision,
    ta032 double precision,
    ta033 double precision,
    ta034 character varying(1),
    ta035 character varying(4),
    ta036 character varying(10),
    ta037 character varying(10),
    ta038 character varying(1),
    ta039 character varying(8),
    ta040 character varying(30),
    ta041 double precision,
    ta042 double precision,
    ta043 double precision,
    ta044 double precision,
    ta045 double precision,
    tac01 double precision,
    tac02 double precision,
    tac03 double precision,
    company character varying(10) NOT NULL,
    creator character varying(10),
    usr_group character varying(10),
    create_date character varying(17),
    modifier character varying(10),
    modi_date character varying(17),
    flag double precision DEFAULT 0,
    udf01 character varying(255),
    udf02 character varying(255),
    udf03 character varying(255),
    udf04 character varying(255),
    udf05 character varying(255),
    udf06 character varying(255),
    udf07 character varying(255),
    udf08 character varying(255),
    udf09 character varying(255),
    udf10 character varying(255),
    udf11 character varying(255),
    udf12 character varying(255),
    udf51 double precision,
    udf52 double precision,
    udf53 double precision,
    udf54 double precision,
    udf55 double precision,
    udf56 double precision,
    udf57 double precision,
    udf58 double precision,
    udf59 double precision,
    udf60 double precision,
    udf61 double precision,
    udf62 double precision
);

CREATE TABLE qmstb (
    tb001 character varying(4) NOT NULL,
    tb002 character varying(11) NOT NULL,
    tb003 character varying(4) NOT NULL,
    tbc01 character varying(4) NOT NULL,
    tb014 character varying(4) NOT NULL,
    tb004 character varying(6) NOT NULL,
    tb005 double precision,
    tb006 character varying(2),
    tb007 double precision,
    tb008 double precision,
    tb009 double precision,
    tb010 character varying(1),
    tb011 character varying(1),
    tb012 character varying(255),
    tb013 character varying(255),
    tb015 character varying(1),
    tb016 character varying(1),
    tb017 double precision,
    tb018 character varying(255),
    tb019 character varying(1),
    tb020 double precision,
    tb021 double precision,
    tb022 character varying(255),
    tb023 character varying(1),
    tb024 character varying(1),
    tb025 character varying(8),
    tb026 character varying(30),
    tb027 double precision,
    tb028 double precision,
    tb029 double precision,
    company character varying(10) NOT NULL,
    creator character varying(10),
    usr_group character varying(10),
    create_date character varying(17),
    modifier character varying(10),
    modi_date character varying(17),
    flag double precision DEFAULT 0,
    udf01 character varying(255),
    udf02 character varying(255),
    udf03 character varying(255),
    udf04 character varying(255),
    udf05 character varying(255),
    udf06 character varying(255),
    udf07 character varying(255),
    udf08 character varying(255),
    udf09 character varying(255),
    udf10 character varying(255),
    udf11 character varying(255),
    udf12 character varying(255),
    udf51 double precision,
    udf52 double precision,
    udf53 double precision,
    udf54 double precision,
    udf55 double precision,
    udf56 double precision,
    udf57 double precision,
    udf58 double precision,
    udf59 double precision,
    udf60 double precision,
    udf61 double precision,
    udf62 double precision
);

CREATE TABLE qmstc (
    tc001 character varying(4) NOT NULL,
    tc002 character varying(11) NOT NULL,
    tc003 character varying(4) NOT NULL,
    tcc01 character varying(4) NOT NULL,
    tc008 character varying(4) NOT NULL,
    tc004 character varying(6) NOT NULL,
    tc005 character varying(10) NOT NULL,
    tc006 double precision,
    tc007 character varying(255),
    tc009 character varying(1),
    tc010 character varying(8),
    tc011 character varying(30),
    tc012 double precision,
    tc013 double precision,
    tc014 double precision,
    company character varying(10) NOT NULL,
    creator character varying(10),
    usr_group character varying(10),
    create_date character varying(17),
    modifier character varying(10),
    modi_date character varying(17),
    flag double precision DEFAULT 0,
    udf01 character varying(255),
    udf02 character varying(255),
    udf03 character varying(255),
    udf04 character varying(255),
    udf05 character varying(255),
    udf06 character varying(255),
    udf07 character varying(255),
    udf08 character varying(255),
    udf09 character varying(255),
    udf10 character varying(255),
    udf11 character varying(255),
    udf12 character varying(255),
    udf51 double precision,
    udf52 double precision,
    udf53 double precision,
    udf54 double precision,
    udf55 double precision,
    udf56 double precision,
    udf57 double precision,
    udf58 double precision,
    udf59 double precision,
    udf60 double precision,
    udf61 double precision,
    udf62 double precision
);

CREATE TABLE qvzma (
    ma001 character varying(10) NOT NULL,
    ma002 character varying(30),
    ma003 character varying(10),
    ma004 character varying(1),
    ma005 character varying(160)
);

CREATE TABLE qvzmb (
    mb001 character varying(10) NOT NULL,
    mb002 character varying(60),
    mb008 character varying(255),
    mb009 character varying(255),
    mb010 character varying(60),
    mb011 character varying(255)
);

CREATE TABLE svrformat (
    company_id character varying(10) NOT NULL,
    program_id character varying(20) NOT NULL,
    user_id character varying(10) NOT NULL,
    content text
);

CREATE TABLE svrlookup (
    table_code character varying(20) NOT NULL,
    query_no character varying(4) NOT NULL,
    route character varying(1) NOT NULL,
    sql_text text,
    column_list character varying(255),
    key_map character varying(60),
    caption character varying(80)
);

CREATE TABLE svrmessage (
    kind character varying(1) NOT NULL,
    code character varying(10) NOT NULL,
    lang character varying(10) NOT NULL,
    text character varying(255)
);

CREATE TABLE svrpower (
    user_id character varying(10) NOT NULL,
    program_id character varying(20) NOT NULL,
    power_data character varying(60),
    user_group character varying(10),
    group_list character varying(255),
    ex_power character varying(255)
);

CREATE TABLE svrprgdata (
    program_id character varying(20) NOT NULL,
    name character varying(20) NOT NULL,
    value text
);

CREATE TABLE svrsignoff (
    company_id character varying(10) NOT NULL,
    program_id character varying(20) NOT NULL,
    keys character varying(255) NOT NULL,
    seq bigint NOT NULL,
    flow character varying(20),
    pass_no bigint,
    branch_no bigint,
    flow_role character varying(30),
    rec_time character varying(19),
    rec_person character varying(10),
    approve_time character varying(19),
    approve_ret character varying(10),
    approve_person character varying(10)
);

CREATE TABLE svrsysval (
    company_id character varying(10) NOT NULL,
    name character varying(20) NOT NULL,
    value character varying(255)
);

CREATE TABLE svruserdef (
    company_id character varying(10) NOT NULL,
    user_id character varying(10) NOT NULL,
    scope character varying(20) NOT NULL,
    section character varying(60) NOT NULL,
    content text
);

CREATE TABLE svrversion (
    version bigint NOT NULL
);

CREATE TABLE warrant (
    nt001 character varying(20) NOT NULL,
    nt002 character varying(60) NOT NULL
);

INSERT INTO admmb VALUES ('KWAT27', '进货检验', '', '', '', '', '', '', 'N', '', 'Incoming Inspection', '', '');
INSERT INTO admmb VALUES ('KWAR63', '进货检验单打印', '', '', '', '', '', '', 'N', '', 'Inspection Report', '', '');
INSERT INTO admmb VALUES ('KWAT25', '检验测量数据', '', '', '', '', '', '', 'N', '', 'Measurement Data', '', '');

INSERT INTO arvcc VALUES ('3401', '20240001', '20240105', 'S001', '20240105', 'Y');
INSERT INTO arvcc VALUES ('3401', '20240002', '20240110', 'S002', '20240110', 'Y');
INSERT INTO arvcc VALUES ('3403', '20240001', '20240115', 'S003', '20240115', 'Y');
INSERT INTO arvcc VALUES ('3403', '20240002', '20240118', 'S004', '20240118', 'Y');
INSERT INTO arvcc VALUES ('3403', '20240003', '20240120', 'S001', '20240120', 'Y');

INSERT INTO arvcd VALUES ('3401', '20240001', '0001', 'P1001', '十字螺丝', 'M3x8 镀锌', 'PCS', 1000, '3301', '20231201', '0001', 'W01', '', 10, 'BOX', 3, '', 'Y');
INSERT INTO arvcd VALUES ('3401', '20240001', '0002', 'P1002', '塑胶外壳', 'ABS 黑色', 'PCS', 500, '3301', '20231201', '0002', 'W01', '', 0, '', 3, '', 'Y');
INSERT INTO arvcd VALUES ('3401', '20240002', '0001', 'P2001', '电阻', '10K 1/4W', 'PCS', 50, '3301', '20231202', '0001', 'W01', '', 0, '', 2, '', 'Y');
INSERT INTO arvcd VALUES ('3401', '20240002', '0002', 'P3001', '包装纸箱', '300x200x150', 'PCS', 200, '', '', '', 'W02', '', 0, '', 0, '', 'N');
INSERT INTO arvcd VALUES ('3403', '20240001', '0001', 'P2002', '电容', '100μF 25V', 'PCS', 5000, '3301', '20231205', '0001', 'W01', '', 5, 'REEL', 2, '', 'Y');
INSERT INTO arvcd VALUES ('3403', '20240001', '0002', 'P2001', '电阻', '10K 1/4W', 'PCS', 1200, '3301', '20231205', '0002', 'W01', '', 0, '', 2, '', 'Y');
INSERT INTO arvcd VALUES ('3403', '20240002', '0001', 'P4001', '铝支架', '60x40x2 阳极氧化', 'PCS', 1200, '3301', '20231206', '0001', 'W01', '', 24, 'BOX', 3, '', 'Y');
INSERT INTO arvcd VALUES ('3403', '20240002', '0002', 'P4001', '铝支架', '60x40x2 阳极氧化', 'PCS', 150, '3301', '20231206', '0001', 'W01', '', 3, 'BOX', 3, '', 'Y');
INSERT INTO arvcd VALUES ('3403', '20240003', '0001', 'P1001', '十字螺丝', 'M3x8 镀锌', 'PCS', 3200, '3301', '20231207', '0001', 'W01', '', 32, 'BOX', 3, '', 'Y');
INSERT INTO arvcd VALUES ('3403', '20240003', '0002', 'P1002', '塑胶外壳', 'ABS 黑色', 'PCS', 90, '', '', '', 'W01', '', 0, '', 3, '', 'Y');

INSERT INTO cmsmc VALUES ('W01', '原料仓', '1');
INSERT INTO cmsmc VALUES ('W02', '成品仓', '1');
INSERT INTO cmsmc VALUES ('W09', '留样仓', '2');

INSERT INTO cmsmf VALUES ('RMB', '人民币', 4, 2, 4, 2);

INSERT INTO cmsmk VALUES ('E001', '张三', 'QC', 'A');
INSERT INTO cmsmk VALUES ('E002', '李四', 'QC', 'A');
INSERT INTO cmsmk VALUES ('E003', '王五', 'QC', 'Q');

INSERT INTO cmsmq VALUES ('3401', '进货单', '37', '进货检验单', 'N', 'N', 'N', 'Y');
INSERT INTO cmsmq VALUES ('3402', '委外进货单', '37', '委外进货检验单', 'N', 'N', 'N', 'N');
INSERT INTO cmsmq VALUES ('3101', '采购单', '31', '采购单', 'N', 'N', 'N', 'N');
INSERT INTO cmsmq VALUES ('3403', '进口进货单', '37', '进口进货检验单', 'N', 'N', 'N', 'Y');

INSERT INTO cmsmu VALUES ('3402', 'admin');
INSERT INTO cmsmu VALUES ('3403', 'admin');

INSERT INTO cmsni VALUES ('W01', 'A-01', '原料区A-01');
INSERT INTO cmsni VALUES ('W09', 'R-01', '留样架R-01');
INSERT INTO cmsni VALUES ('W09', 'R-02', '留样架R-02');
INSERT INTO cmsni VALUES ('W01', 'A-02', '原料区A-02');
INSERT INTO cmsni VALUES ('W02', 'B-01', '成品区B-01');

INSERT INTO dmsdoc VALUES ('DOC-P1001', '1', 'P1001-规格书.txt', 'TXT', 37, '\xe58d81e5ad97e89ebae4b89d204d33783820e99580e9948c3a20e8a784e6a0bce4b9a60d0a');

INSERT INTO gmpma VALUES ('DEMO', 'W09', 'N', 0.1);

INSERT INTO invmb VALUES ('P1001', '十字螺丝', 'M3x8 镀锌', 'PCS', '', 'BOX', '2', '1', 0, 'A1', 'N', 'Y', 'DOC-P1001', '1');
INSERT INTO invmb VALUES ('P1002', '塑胶外壳', 'ABS 黑色', 'PCS', '', '', '2', '1', 0, 'A2', 'N', 'N', '', '');
INSERT INTO invmb VALUES ('P2001', '电阻', '10K 1/4W', 'PCS', '', '', '4', '0', 0, 'A3', 'N', 'N', '', '');
INSERT INTO invmb VALUES ('P3001', '包装纸箱', '300x200x150', 'PCS', '', '', '0', '0', 0, '', 'N', 'N', '', '');
INSERT INTO invmb VALUES ('P4001', '铝支架', '60x40x2 阳极氧化', 'PCS', '', 'BOX', '2', '1', 0, 'A4', 'N', 'N', '', '');
INSERT INTO invmb VALUES ('P2002', '电容', '100μF 25V', 'PCS', '', 'REEL', '4', '0', 0, 'A3', 'N', 'N', '', '');

INSERT INTO invmc VALUES ('P1001', 'W09', 0, 'R-01');
INSERT INTO invmc VALUES ('P1001', 'W01', 0, 'A-01');
INSERT INTO invmc VALUES ('P4001', 'W01', 0, 'A-02');
INSERT INTO invmc VALUES ('P4001', 'W09', 0, 'R-02');

INSERT INTO invmd VALUES ('P1001', 'BOX', 100);
INSERT INTO invmd VALUES ('P4001', 'BOX', 50);
INSERT INTO invmd VALUES ('P2002', 'REEL', 1000);

INSERT INTO numfd VALUES ('QMSTA', 'TA007', 16, 3);
INSERT INTO numfd VALUES ('QMSTA', 'TA008', 16, 3);
INSERT INTO numfd VALUES ('QMSTA', 'TA009', 16, 2);
INSERT INTO numfd VALUES ('QMSTA', 'TA025', 16, 3);
INSERT INTO numfd VALUES ('QMSTA', 'TA032', 16, 3);
INSERT INTO numfd VALUES ('QMSTA', 'TAC01', 16, 3);
INSERT INTO numfd VALUES ('QMSTB', 'TB005', 16, 3);
INSERT INTO numfd VALUES ('QMSTB', 'TB009', 16, 3);
INSERT INTO numfd VALUES ('QMSTB', 'TB017', 16, 4);
INSERT INTO numfd VALUES ('QMSTC', 'TC006', 16, 3);

INSERT INTO portd VALUES ('3301', '20231201', '0001', 'P1001', 'M001', 'N', 'M3-A');
INSERT INTO portd VALUES ('3301', '20231201', '0002', 'P1002', 'M001', 'Y', '');
INSERT INTO portd VALUES ('3301', '20231202', '0001', 'P2001', '', 'N', '');
INSERT INTO portd VALUES ('3301', '20231205', '0001', 'P2002', '', 'N', '');
INSERT INTO portd VALUES ('3301', '20231205', '0002', 'P2001', '', 'N', '');
INSERT INTO portd VALUES ('3301', '20231206', '0001', 'P4001', 'M001', 'N', 'AL-60');
INSERT INTO portd VALUES ('3301', '20231207', '0001', 'P1001', 'M001', 'N', 'M3-A');

INSERT INTO purma VALUES ('S001', '华东五金', '华东五金制品有限公司', '1');
INSERT INTO purma VALUES ('S002', '南方塑胶', '南方塑胶有限公司', '3');
INSERT INTO purma VALUES ('M001', '精工制造', '精工制造股份有限公司', '1');
INSERT INTO purma VALUES ('S003', '北方电子', '北方电子元件有限公司', '1');
INSERT INTO purma VALUES ('S004', '东海金属', '东海金属制品有限公司', '1');

INSERT INTO purmd VALUES ('S001', 'P1001', '1');
INSERT INTO purmd VALUES ('S002', '****', '3');
INSERT INTO purmd VALUES ('S003', '****', '1');
INSERT INTO purmd VALUES ('S004', 'P4001', '1');

INSERT INTO qmsma VALUES ('1', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', '1');

INSERT INTO qmsmc VALUES ('****', '1', '');

INSERT INTO qmsme VALUES ('Q001', '外观', '1', 'MA', '无划伤、无毛边', 'Y', '3', 0, 0);
INSERT INTO qmsme VALUES ('Q002', '长度', '2', 'MA', '长度 8±0.1mm', 'Y', '3', 8.1, 7.9);
INSERT INTO qmsme VALUES ('Q003', '包装', '1', 'MI', '包装完好、标识清楚', 'N', '3', 0, 0);
INSERT INTO qmsme VALUES ('Q004', '颜色', '2', 'MI', '与样品一致', 'N', '4', 0, 0);
INSERT INTO qmsme VALUES ('Q005', '通电测试', '1', 'CR', '阻值在允差范围内', 'Y', '3', 0, 0);
INSERT INTO qmsme VALUES ('Q006', '孔径', '2', 'MA', '孔径 5±0.05mm', 'N', '3', 5.05, 4.95);
INSERT INTO qmsme VALUES ('Q007', '容量', '2', 'MA', '容量 100μF±10%', 'Y', '3', 110, 90);
INSERT INTO qmsme VALUES ('Q008', '标签', '2', 'MI', '标签内容与订单一致', 'N', '4', 0, 0);

INSERT INTO qmsmg VALUES ('P1001', 'Q001', '1', '3', 'MA', '无划伤、无毛边', 'Y', 0, 0, '', 0, 'N', 1);
INSERT INTO qmsmg VALUES ('P1001', 'Q002', '2', '3', 'MA', '长度 8±0.1mm', 'Y', 8.1, 7.9, '[L]', 5, 'N', 2);
INSERT INTO qmsmg VALUES ('P1002', 'Q004', '2', '4', 'MI', '与样品一致', 'N', 0, 0, '', 3, 'N', 2);
INSERT INTO qmsmg VALUES ('P2001', 'Q005', '1', '3', 'CR', '阻值在允差范围内', 'Y', 0, 0, '', 0, 'Y', 1);
INSERT INTO qmsmg VALUES ('****', 'Q001', '1', '3', 'MA', '无划伤、无毛边', 'Y', 0, 0, '', 0, 'N', 1);
INSERT INTO qmsmg VALUES ('****', 'Q003', '1', '3', 'MI', '包装完好、标识清楚', 'N', 0, 0, '', 0, 'N', 3);
INSERT INTO qmsmg VALUES ('P4001', 'Q001', '1', '3', 'MA', '无划伤、无毛边', 'Y', 0, 0, '', 0, 'N', 1);
INSERT INTO qmsmg VALUES ('P4001', 'Q006', '2', '3', 'MA', '孔径 5±0.05mm', 'N', 5.05, 4.95, '', 0, 'Y', 2);
INSERT INTO qmsmg VALUES ('P2002', 'Q007', '2', '3', 'MA', '容量 100μF±10%', 'Y', 110, 90, '', 0, 'Y', 1);
INSERT INTO qmsmg VALUES ('P2002', 'Q008', '2', '4', 'MI', '标签内容与订单一致', 'N', 0, 0, '', 0, 'N', 2);

INSERT INTO qmsmh VALUES ('D01', '划伤');
INSERT INTO qmsmh VALUES ('D02', '毛边');
INSERT INTO qmsmh VALUES ('D03', '尺寸超差');
INSERT INTO qmsmh VALUES ('D04', '色差');
INSERT INTO qmsmh VALUES ('D05', '包装破损');

INSERT INTO qmsmi VALUES ('A1', 'P1001', '****', 'Q002', 'L', '长度');

INSERT INTO qmsmj VALUES ('****', '******', 'II', 0.1, 1, 2.5);
INSERT INTO qmsmj VALUES ('P2001', 'Q005', 'S-3', 0.65, 1, 2.5);
INSERT INTO qmsmj VALUES ('P4001', '******', 'II', 0.1, 0.65, 1.5);
INSERT INTO qmsmj VALUES ('P2002', '******', 'I', 0.065, 0.4, 1);

INSERT INTO qmsmn VALUES ('****', 'Q004', '与样品一致', 'Y');
INSERT INTO qmsmn VALUES ('****', 'Q004', '轻微色差', 'Y');
INSERT INTO qmsmn VALUES ('****', 'Q004', '明显色差', 'N');
INSERT INTO qmsmn VALUES ('****', 'Q008', '一致', 'Y');
INSERT INTO qmsmn VALUES ('****', 'Q008', '不一致', 'N');

INSERT INTO qmsta VALUES ('3401', '20240001', '0001', '0001', '0001', '20240106', '20240108', 'E001', 0, 0, 0, '', '2', '1', 0, 'Y', '', NULL, NULL, NULL, '20240106', 'admin', 'N', 130, 1, 0, 0, '', NULL, '20240106', 'E002', NULL, 0, NULL, 'N', 'PCS', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1000, NULL, NULL, 'DEMO', 'admin', 'G01', '20240106', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO qmsta VALUES ('3401', '20240002', '0001', '0001', '0001', '20240111', '20240112', 'E002', 5, 50, 0, '', '3', '4', 0, 'N', '阻值偏差', NULL, NULL, NULL, '20240111', '', 'N', 50, 6, 0, 0, '阻值超出允差', NULL, '20240111', 'E002', NULL, 0, NULL, 'N', 'PCS', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, 'DEMO', 'admin', 'G01', '20240111', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO qmstb VALUES ('3401', '20240001', '0001', '0001', '0001', 'Q001', 125, 'MA', 3, 4, 1, 'Y', 'Y', '', '无划伤、无毛边', '1', '3', 0, '', 'N', 0, 0, '', 'Y', NULL, NULL, NULL, NULL, NULL, NULL, 'DEMO', 'admin', 'G01', '20240106', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO qmstb VALUES ('3401', '20240001', '0001', '0001', '0001', 'Q002', 5, 'MA', 0, 1, 0, 'Y', 'Y', '', '长度 8±0.1mm', '2', '3', 8.02, '', 'N', 8.1, 7.9, '[L]', 'Y', NULL, NULL, NULL, NULL, NULL, NULL, 'DEMO', 'admin', 'G01', '20240106', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO qmstb VALUES ('3401', '20240002', '0001', '0001', '0001', 'Q005', 50, 'CR', 1, 2, 6, 'N', 'N', '', '阻值在允差范围内', '1', '3', 0, '', 'Y', 0, 0, '', 'Y', NULL, NULL, NULL, NULL, NULL, NULL, 'DEMO', 'admin', 'G01', '20240111', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO qmstc VALUES ('3401', '20240001', '0001', '0001', '0001', 'Q001', 'D01', 1, '轻微划痕', NULL, NULL, NULL, NULL, NULL, NULL, 'DEMO', 'admin', 'G01', '20240106', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO qmstc VALUES ('3401', '20240002', '0001', '0001', '0001', 'Q005', 'D03', 6, '', NULL, NULL, NULL, NULL, NULL, NULL, 'DEMO', 'admin', 'G01', '20240111', '', '', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO qvzma VALUES ('admin', '系统管理员', 'DEMO', 'Y', 'pbkdf2-sha256$1000$s1Mpv1ChJ320m781lTw06A==$F6djwso3dVO2iQ0TKH9XguXCIEh0wjaJ7RprxG0jxFg=');
INSERT INTO qvzma VALUES ('viewer', '品管查询', 'DEMO', 'Y', 'pbkdf2-sha256$1000$1/3aC6V4WNRXO7i9YvHB7A==$T7O4sioWSLIz+C7tywuy0Ezfk5hUOU3rJ/bYLI7/EQY=');
INSERT INTO qvzma VALUES ('guest', '访客', 'DEMO', 'Y', 'pbkdf2-sha256$1000$vrAnBIRf4FuYimBwLRL7fw==$m0RRTwwl+KpwacvqDus72aJf19RMvw9mFmyJHgL1r30=');

INSERT INTO qvzmb VALUES ('DEMO', '示范公司', '', '', '总部', '');

INSERT INTO svrlookup VALUES ('ADMMB', '06', 'C', 'SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011 FROM ADMMB WHERE MB001 = ?', 'MB002,MB003,MB004,MB005,MB006,MB007,MB008,MB009,MB010,MB011', '1', 'program record');
INSERT INTO svrlookup VALUES ('NUMFD', '01', 'C', 'SELECT FD002, FD003, FD004 FROM NUMFD WHERE FD001 = ? ORDER BY FD002', 'FD002,FD003,FD004', '1', 'number precision of a table''s fields');
INSERT INTO svrlookup VALUES ('INVMB', '12', 'C', 'SELECT MB020, MB021 FROM INVMB WHERE MB001 = ? AND MB020 IS NOT NULL AND MB020 <> ''''', 'MB020,MB021', '1', 'document of an item');
INSERT INTO svrlookup VALUES ('DOCUS', '01', 'C', 'SELECT NCONDITION FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?', 'NCONDITION', '1,2,3', 'saved query scheme');
INSERT INTO svrlookup VALUES ('F2LINK', '01', 'C', 'SELECT LK004, LK005 FROM F2LINK WHERE LK001 = ? AND LK002 = ? AND LK003 = ?', 'LK004,LK005', '1,2,3', 'look-up behind a user-defined field');
INSERT INTO svrlookup VALUES ('ADMMD', '03', 'C', 'SELECT MD002, MD003, MD004 FROM ADMMD WHERE MD001 = ? ORDER BY MD002', 'MD002,MD003,MD004', '1', 'labels of a table''s fields');
INSERT INTO svrlookup VALUES ('ADMMD', '02', 'C', 'SELECT MD003 FROM ADMMD WHERE MD001 = ? AND MD002 = ?', 'MD003', '1,2', 'label of a field');
INSERT INTO svrlookup VALUES ('ADMMQ', '02', 'C', 'SELECT Q.MQ002, Q.MQ005, T.MT003, T.MT004, T.MT005, T.MT006 FROM ADMMQ Q JOIN ADMMT T ON T.MT001 = Q.MQ001 AND T.MT002 = Q.MQ002 WHERE Q.MQ001 = ? AND (Q.MQ002 = ? OR Q.MQ002 = ''****'') ORDER BY Q.MQ002 DESC, T.MT003', 'MQ002,MQ005,MT003,MT004,MT005,MT006', '1,2', 'fields passed to the sign-off flow');
INSERT INTO svrlookup VALUES ('MLJOBQUE', '02', 'C', 'SELECT ML003 FROM MLJOBQUE WHERE ML001 = ? AND ML001 = ? AND ML002 = ? AND ML003 = ?', 'ML003', 'C,1,2,3', 'document queued for sign-off');
INSERT INTO svrlookup VALUES ('QVZMA', '01', 'C', 'SELECT MA001, MA002 FROM QVZMA WHERE MA001 = ? AND MA003 = ?', 'MA001,MA002', '1,C', 'user');
INSERT INTO svrlookup VALUES ('QVZMA', '01', 'W', 'SELECT MA001, MA002 FROM QVZMA WHERE MA003 = ? ORDER BY MA001', 'MA001,MA002', 'C', 'users');
INSERT INTO svrlookup VALUES ('CMSMQ', '04', 'C', 'SELECT Q.MQ002, Q.MQ003, Q.MQ004, Q.MQ007, Q.MQ005, Q.MQ006, Q.MQ001, Q.MQ008 FROM CMSMQ Q WHERE Q.MQ001 = ? AND Q.MQ003 = ? AND (NOT EXISTS (SELECT 1 FROM CMSMU U WHERE U.MU001 = Q.MQ001) OR EXISTS (SELECT 1 FROM CMSMU U WHERE U.MU001 = Q.MQ001 AND U.MU002 = ?))', 'MQ002,MQ003,MQ004,MQ007,MQ005,MQ006,MQ001,MQ008', '1,2,3', 'inspection document type the user may use');
INSERT INTO svrlookup VALUES ('QMSMA', '01', 'C', 'SELECT MA001, MA002, MA003, MA004, MA005, MA006, MA007, MA008, MA009, MA010, MA011 FROM QMSMA LIMIT 1', 'MA001,MA002,MA003,MA004,MA005,MA006,MA007,MA008,MA009,MA010,MA011', '', 'quality settings (one row for every document type)');
INSERT INTO svrlookup VALUES ('C', '30', 'C', 'SELECT D.CD004, D.CD005, D.CD006, D.CD007, D.CD008, '''', D.CD010, D.CD011, D.CD012, D.CD016, '''', COALESCE(T.ACC, 0), COALESCE(T.RET, 0), '''', '''', D.CD022, D.CD023, COALESCE(T.ACCP, 0), COALESCE(T.RETP, 0), COALESCE(T.SCR, 0), COALESCE(T.SCRP, 0), COALESCE(T.DES, 0), COALESCE(T.DESP, 0), '''', D.CD033, '''', '''', H.CC003, '''', H.CC005, '''', H.CC010, '''', '''', D.CD035, COALESCE(S.MA002, ''''), COALESCE(M.MA002, ''''), D.CD038, '''', '''', '''', COALESCE(P.TD017, ''''), COALESCE(P.TD029, ''''), COALESCE(P.TD025, '''') FROM ARVCD D JOIN ARVCC H ON H.CC001 = D.CD001 AND H.CC002 = D.CD002 LEFT JOIN PORTD P ON P.TD001 = D.CD010 AND P.TD002 = D.CD011 AND P.TD003 = D.CD012 LEFT JOIN PURMA S ON S.MA001 = H.CC005 LEFT JOIN PURMA M ON M.MA001 = P.TD017 LEFT JOIN (SELECT A.TA001, A.TA002, A.TA003, SUM(A.TAC01) AS ACC, SUM(A.TA008) AS RET, SUM(A.TAC03) AS ACCP, SUM(A.TA041) AS RETP, SUM(A.TA025) AS SCR, SUM(A.TA042) AS SCRP, SUM(A.TA007) AS DES, SUM(A.TA031) AS DESP FROM QMSTA A WHERE A.COMPANY = ? AND A.TA014 = ''Y'' AND A.TA011 <> ''5'' AND A.TA026 = (SELECT MAX(B.TA026) FROM QMSTA B WHERE B.COMPANY = A.COMPANY AND B.TA001 = A.TA001 AND B.TA002 = A.TA002 AND B.TA003 = A.TA003 AND B.TAC04 = A.TAC04 AND B.TA014 = ''Y'') GROUP BY A.TA001, A.TA002, A.TA003) T ON T.TA001 = D.CD001 AND T.TA002 = D.CD002 AND T.TA003 = D.CD003 WHERE D.CD001 = ? AND D.CD002 = ? AND D.CD003 = ? AND D.CD040 = ?', 'CD004,CD005,CD006,CD007,CD008,C06,CD010,CD011,CD012,CD016,C11,CD018,CD019,C14,C15,CD022,CD023,CD024,CD025,CD026,CD027,CD028,CD029,C24,CD033,C26,C27,CC003,C29,CC005,C31,CC010,C33,C34,CD035,CC005C1,TD017C1,CD038,C39,C40,C41,TD017,TD029,TD025', 'C,1,2,3,4', 'arrival line awaiting inspection');
INSERT INTO svrlookup VALUES ('C', '32', 'W', 'SELECT D.CD001, D.CD002, D.CD003, D.CD004, D.CD005, D.CD008 FROM ARVCD D JOIN CMSMQ Q ON Q.MQ001 = D.CD001 WHERE D.CD040 = ''Y'' AND Q.MQ003 = ''37'' AND (NOT EXISTS (SELECT 1 FROM CMSMU U WHERE U.MU001 = Q.MQ001) OR EXISTS (SELECT 1 FROM CMSMU U WHERE U.MU001 = Q.MQ001 AND U.MU002 = ?)) AND (? = '''' OR D.CD001 = ?) ORDER BY D.CD001, D.CD002, D.CD003', 'CD001,CD002,CD003,CD004,CD005,CD008', '1,2,2', 'arrival lines awaiting inspection (of the given type when one is typed)');
INSERT INTO svrlookup VALUES ('PURMD', '01', 'C', 'SELECT MD003 FROM PURMD WHERE MD001 = ? AND (MD002 = ? OR MD002 = ?) ORDER BY CASE WHEN MD002 = ? THEN 0 ELSE 1 END LIMIT 1', 'MD003', '1,2,3,2', 'inspection method of a supplier''s item (**** for any item)');
INSERT INTO svrlookup VALUES ('INVMB', '02', 'C', 'SELECT MB001, MB002, MB003, MB004, MB005, MB006, '''', '''', '''', '''', '''', '''', MB010, MB011, '''', MB091, '''', '''', '''', MB145, MB077 FROM INVMB WHERE MB001 = ?', 'MB001,MB002,MB003,MB004,MB005,MB006,B06,B07,B08,B09,B10,B11,MB010,MB011,B14,MB091,B16,B17,B18,MB145,MB077', '1', 'item');
INSERT INTO svrlookup VALUES ('C', '67', 'C', 'SELECT MC002, MC003 FROM QMSMC WHERE MC001 = ? OR MC001 = ? ORDER BY CASE WHEN MC001 = ? THEN 0 ELSE 1 END LIMIT 1', 'MC002,MC003', '1,2,3', 'sampling unit of an item (**** for every item)');
INSERT INTO svrlookup VALUES ('C', '68', 'C', 'SELECT MAX(TAC04) FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? HAVING COUNT(*) > 0', 'TAC04', 'C,1,2,3', 'last inspection batch of an arrival line');
INSERT INTO svrlookup VALUES ('C', '69', 'C', 'SELECT MAX(TA026) FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? HAVING COUNT(*) > 0', 'TA026', 'C,1,2,3,4', 'last inspection count of a batch');
INSERT INTO svrlookup VALUES ('C', '80', 'C', 'SELECT A.TA008, A.TAC01, A.TA025, A.TA007, A.TA032, '''', A.TA041, A.TAC03, A.TA042, A.TA031, A.TA033 FROM QMSTA A WHERE A.COMPANY = ? AND A.TA001 = ? AND A.TA002 = ? AND A.TA003 = ? AND A.TAC04 = ? AND A.TA014 = ''Y'' AND A.TA011 = ''5'' AND A.TA026 = (SELECT MAX(B.TA026) FROM QMSTA B WHERE B.COMPANY = A.COMPANY AND B.TA001 = A.TA001 AND B.TA002 = A.TA002 AND B.TA003 = A.TA003 AND B.TAC04 = A.TAC04 AND B.TA014 = ''Y'')', 'TA008,TAC01,TA025,TA007,TA032,R05,TA041,TAC03,TA042,TA031,TA033', 'C,1,2,3,4', 'quantities of a batch awaiting re-inspection');
INSERT INTO svrlookup VALUES ('CMSMK', '01', 'C', 'SELECT MK002, MK003, MK004 FROM CMSMK WHERE MK001 = ? AND MK004 = ?', 'MK002,MK003,MK004', '1,2', 'employee with a status');
INSERT INTO svrlookup VALUES ('CMSMK', '01', 'W', 'SELECT MK001, MK002 FROM CMSMK WHERE MK004 = ? ORDER BY MK001', 'MK001,MK002', '1', 'employees with a status');
INSERT INTO svrlookup VALUES ('CMSMC', '60', 'C', 'SELECT MC002 FROM CMSMC WHERE MC001 = ?', 'MC002', '1', 'warehouse');
INSERT INTO svrlookup VALUES ('CMSMC', '60', 'W', 'SELECT MC001, MC002 FROM CMSMC ORDER BY MC001', 'MC001,MC002', '', 'warehouses');
INSERT INTO svrlookup VALUES ('INVMC', '01', 'C', 'SELECT MC001, MC002, MC003, '''', '''', '''', '''', '''', '''', '''', '''', '''', MC010 FROM INVMC WHERE MC001 = ? AND MC002 = ?', 'MC001,MC002,MC003,W03,W04,W05,W06,W07,W08,W09,W10,W11,MC010', '1,2', 'item in a warehouse');
INSERT INTO svrlookup VALUES ('CMSNI', '01', 'W', 'SELECT NI002, NI003 FROM CMSNI WHERE NI001 = ? ORDER BY NI002', 'NI002,NI003', '1', 'locations of a warehouse');
INSERT INTO svrlookup VALUES ('CMSNI', '02', 'C', 'SELECT NI002, NI003 FROM CMSNI WHERE NI001 = ? AND NI002 = ?', 'NI002,NI003', '1,2', 'location of a warehouse');
INSERT INTO svrlookup VALUES ('PURMA', '01', 'C', 'SELECT MA001, MA002, MA003, '''', '''', '''', '''', '''', '''', '''', '''', '''', MA012 FROM PURMA WHERE MA001 = ?', 'MA001,MA002,MA003,P03,P04,P05,P06,P07,P08,P09,P10,P11,MA012', '1', 'supplier');
INSERT INTO svrlookup VALUES ('C', '93', 'C', 'SELECT TA001 FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?', 'TA001', 'C,1,2,3,4,5', 'inspection document by key');
INSERT INTO svrlookup VALUES ('QMSME', '03', 'C', 'SELECT ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009 FROM QMSME WHERE ME001 = ? AND ME003 = ?', 'ME002,ME003,ME004,ME005,ME006,ME007,ME008,ME009', '1,2', 'inspection item of a type');
INSERT INTO svrlookup VALUES ('QMSME', '02', 'C', 'SELECT ME002 FROM QMSME WHERE ME001 = ?', 'ME002', '1', 'inspection item');
INSERT INTO svrlookup VALUES ('QMSME', '04', 'W', 'SELECT ME001, ME002 FROM QMSME WHERE ME003 = ? AND ME007 = ? ORDER BY ME001', 'ME001,ME002', '1,2', 'inspection items of a type and result type');
INSERT INTO svrlookup VALUES ('QMSMG', '01', 'W', 'SELECT G.MG004, E.ME002, G.MG005, G.MG006, G.MG007, G.MG003, G.MG008, G.MG009, G.MG010, G.MG002, G.MG011, G.MG012 FROM QMSMG G JOIN QMSME E ON E.ME001 = G.MG004 WHERE (G.MG002 = ? AND G.MG001 = ? AND G.MG003 = ?) OR (G.MG002 = ? AND G.MG001 = ? AND G.MG003 = ? AND NOT EXISTS (SELECT 1 FROM QMSMG S WHERE S.MG001 = ? AND S.MG004 = G.MG004)) ORDER BY G.MG013, G.MG004', 'MG004,ME002,MG005,MG006,MG007,MG003,MG008,MG009,MG010,MG002,MG011,MG012', '1,2,4,1,3,4,2', 'inspection items of an item');
INSERT INTO svrlookup VALUES ('QMSMI', '01', 'W', 'SELECT R.MN002, R.MN003, R.MN004 FROM QMSMN R WHERE R.MN002 = ? AND (R.MN001 = ? OR (R.MN002 = ? AND R.MN001 = ? AND NOT EXISTS (SELECT 1 FROM QMSMN S WHERE S.MN001 = ? AND S.MN002 = ?))) ORDER BY R.MN003', 'MN002,MN003,MN004', '7,1,7,2,3,7', 'allowed text results of an item''s inspection item');
INSERT INTO svrlookup VALUES ('QMSMH', '01', 'C', 'SELECT MH002 FROM QMSMH WHERE MH001 = ?', 'MH002', '1', 'defect reason');
INSERT INTO svrlookup VALUES ('QMSMH', '01', 'W', 'SELECT MH001, MH002 FROM QMSMH ORDER BY MH001', 'MH001,MH002', '', 'defect reasons');
INSERT INTO svrlookup VALUES ('C', '88', 'C', 'SELECT TA005, TA006, TA009, TA010, TA012, TA015, TA028 FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?', 'TA005,TA006,TA009,TA010,TA012,TA015,TA028', 'C,1,2,3,4,5', 'head of a source inspection');
INSERT INTO svrlookup VALUES ('C', '89', 'C', 'SELECT TB004, TB005, TB006, TB007, TB008, TB012, TB013, TB015, TB016, TB019, TB020, TB021, TB022, TB023 FROM QMSTB WHERE COMPANY = ? AND TB001 = ? AND TB002 = ? AND TB003 = ? AND TBC01 = ? AND TB014 = ? ORDER BY TB004', 'TB004,TB005,TB006,TB007,TB008,TB012,TB013,TB015,TB016,TB019,TB020,TB021,TB022,TB023', 'C,1,2,3,4,5', 'items of a source inspection');
INSERT INTO svrlookup VALUES ('C', '54', 'W', 'SELECT TA001, TA002, TA003, TAC04, TA026, TA019 FROM QMSTA WHERE COMPANY = ? AND TA014 = ''Y'' AND TA011 = ''5'' ORDER BY TA001, TA002, TA003, TAC04, TA026', 'TA001,TA002,TA003,TAC04,TA026,TA019', 'C', 'confirmed inspections judged for re-inspection');
INSERT INTO svrlookup VALUES ('C', '70', 'C', 'SELECT TA001 FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ? AND TA014 = ''Y'' AND TA011 = ''5''', 'TA001', 'C,1,2,3,4,5', 'inspection that may be re-inspected');

INSERT INTO svrmessage VALUES ('E', '000001', 'zh-CN', '%s：代码不存在');
INSERT INTO svrmessage VALUES ('E', '000002', 'zh-CN', '%s：已存在');
INSERT INTO svrmessage VALUES ('E', '000003', 'zh-CN', '%s：不可空白');
INSERT INTO svrmessage VALUES ('E', '000004', 'zh-CN', '您没有此作业的使用权限');
INSERT INTO svrmessage VALUES ('E', '000005', 'zh-CN', '日期不正确');
INSERT INTO svrmessage VALUES ('E', '000007', 'zh-CN', '删除失败');
INSERT INTO svrmessage VALUES ('E', '000008', 'zh-CN', '保存失败');
INSERT INTO svrmessage VALUES ('E', '000009', 'zh-CN', '单据日期必须大于关帐日期');
INSERT INTO svrmessage VALUES ('E', '000014', 'zh-CN', '此检验单已存在');
INSERT INTO svrmessage VALUES ('E', '000032', 'zh-CN', '%s');
INSERT INTO svrmessage VALUES ('E', '000033', 'zh-CN', '无法取得下一个单号');
INSERT INTO svrmessage VALUES ('E', '000038', 'zh-CN', '启动参数不完整');
INSERT INTO svrmessage VALUES ('E', '100002', 'zh-CN', '月份不正确');
INSERT INTO svrmessage VALUES ('E', '100007', 'zh-CN', '到货单别不正确');
INSERT INTO svrmessage VALUES ('E', '100012', 'zh-CN', '数值不可为负数');
INSERT INTO svrmessage VALUES ('E', '100013', 'zh-CN', '单据日期所在月份已结帐');
INSERT INTO svrmessage VALUES ('E', '100032', 'zh-CN', '人员不存在');
INSERT INTO svrmessage VALUES ('E', '100082', 'zh-CN', '%s不可小于%s');
INSERT INTO svrmessage VALUES ('E', '100099', 'zh-CN', '仓库不存在');
INSERT INTO svrmessage VALUES ('E', '100100', 'zh-CN', '%s：资料重复');
INSERT INTO svrmessage VALUES ('E', '100187', 'zh-CN', '时间不正确');
INSERT INTO svrmessage VALUES ('E', '100191', 'zh-CN', '到货单身不存在或无需检验');
INSERT INTO svrmessage VALUES ('E', '100280', 'zh-CN', '%s不可大于%s');
INSERT INTO svrmessage VALUES ('E', '100288', 'zh-CN', '%s不可小于%s');
INSERT INTO svrmessage VALUES ('E', '200128', 'zh-CN', '签核作业被拒绝（单据正在签核中）');
INSERT INTO svrmessage VALUES ('E', '200129', 'zh-CN', '签核作业被拒绝（没有签核流程）');
INSERT INTO svrmessage VALUES ('E', '200130', 'zh-CN', '单据已在签核队列中');
INSERT INTO svrmessage VALUES ('E', '200132', 'zh-CN', '此单别未设定签核栏位');
INSERT INTO svrmessage VALUES ('E', '200207', 'zh-CN', '来源检验单不存在');
INSERT INTO svrmessage VALUES ('E', '200420', 'zh-CN', '请选择留样库位');
INSERT INTO svrmessage VALUES ('E', '200428', 'zh-CN', '检验数量（含留样）超过到货数量');
INSERT INTO svrmessage VALUES ('E', '200429', 'zh-CN', '检验数量超过到货数量');
INSERT INTO svrmessage VALUES ('E', '200490', 'zh-CN', '检验数量（含留样）或包装数量超过到货数量');
INSERT INTO svrmessage VALUES ('E', '200491', 'zh-CN', '检验数量或包装数量超过到货数量');
INSERT INTO svrmessage VALUES ('E', '200570', 'zh-CN', '没有明细资料的资料权限');
INSERT INTO svrmessage VALUES ('E', '200571', 'zh-CN', '没有以下明细资料的资料权限：%s');
INSERT INTO svrmessage VALUES ('E', '200572', 'zh-CN', '没有单身资料的资料权限');
INSERT INTO svrmessage VALUES ('E', '200573', 'zh-CN', '没有以下单身资料的资料权限：%s');
INSERT INTO svrmessage VALUES ('E', '200574', 'zh-CN', '没有不良原因资料的资料权限');
INSERT INTO svrmessage VALUES ('E', '200575', 'zh-CN', '没有以下不良原因资料的资料权限：%s');
INSERT INTO svrmessage VALUES ('E', '200820', 'zh-CN', '年份超出范围');
INSERT INTO svrmessage VALUES ('E', '1000063', 'zh-CN', '主键资料不完整，无法新增明细资料');
INSERT INTO svrmessage VALUES ('I', '000006', 'zh-CN', '%s已取号：%s');
INSERT INTO svrmessage VALUES ('I', '200007', 'zh-CN', '已送签核');
INSERT INTO svrmessage VALUES ('I', '200010', 'zh-CN', '%s');
INSERT INTO svrmessage VALUES ('W', '000001', 'zh-CN', '查询失败');
INSERT INTO svrmessage VALUES ('W', '000004', 'zh-CN', '%s：代码不存在，是否继续？');
INSERT INTO svrmessage VALUES ('W', '000005', 'zh-CN', '%s：已存在，是否继续？');
INSERT INTO svrmessage VALUES ('W', '100079', 'zh-CN', '%s');
INSERT INTO svrmessage VALUES ('W', '100112', 'zh-CN', '供应商已暂停交易（状态3），是否仍要审核？');
INSERT INTO svrmessage VALUES ('W', '200399', 'zh-CN', '是否重新计算所有单身的自定义栏位？');
INSERT INTO svrmessage VALUES ('C', '000001', 'zh-CN', '是否删除此单据？');
INSERT INTO svrmessage VALUES ('C', '000002', 'zh-CN', '是否放弃修改？');
INSERT INTO svrmessage VALUES ('C', '000004', 'zh-CN', '是否放弃新增的资料？');
INSERT INTO svrmessage VALUES ('C', '000005', 'zh-CN', '是否删除此笔资料？');
INSERT INTO svrmessage VALUES ('C', '200002', 'zh-CN', '是否作废此单据？');
INSERT INTO svrmessage VALUES ('D', '000001', 'zh-CN', '新增的单据尚未保存，是否保存？');
INSERT INTO svrmessage VALUES ('D', '000002', 'zh-CN', '修改的资料尚未保存，是否保存？');

INSERT INTO svrpower VALUES ('admin', 'KWAT27', 'x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY', 'G01', '''G01''', '');
INSERT INTO svrpower VALUES ('viewer', 'KWAT27', 'x,N,N,YNNNNYRRNNNN,NNNNNNN,NNNNNNN', 'G02', '''G02''', '');
INSERT INTO svrpower VALUES ('admin', 'KWAT25', 'x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY', 'G01', '''G01''', '');
INSERT INTO svrpower VALUES ('viewer', 'KWAT25', 'x,N,N,YNNNNYNNNNNN,NNNNNNN,NNNNNNN', 'G02', '''G02''', '');

INSERT INTO svrprgdata VALUES ('KWAT27', 'MAX_RECORD', '20');
INSERT INTO svrprgdata VALUES ('KWAT27', 'BaseLimited', '');
INSERT INTO svrprgdata VALUES ('KWAT27', 'M11_TABLE', 'QMSTA');
INSERT INTO svrprgdata VALUES ('KWAT27', 'M11_KEY', 'TA001,TA002,TA003,TAC04,TA026');
INSERT INTO svrprgdata VALUES ('KWAT27', 'D11_TABLE', 'QMSTB');
INSERT INTO svrprgdata VALUES ('KWAT27', 'D11_KEY', 'TB001,TB002,TB003,TBC01,TB014,TB004');
INSERT INTO svrprgdata VALUES ('KWAT27', 'F11_TABLE', 'QMSTC');
INSERT INTO svrprgdata VALUES ('KWAT27', 'F11_KEY', 'TC001,TC002,TC003,TCC01,TC008,TC004,TC005');
INSERT INTO svrprgdata VALUES ('KWAT27', 'H11_TABLE', '');
INSERT INTO svrprgdata VALUES ('KWAT27', 'H11_KEY', '');

INSERT INTO svrsysval VALUES ('DEMO', 'SYS001', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS002', '/');
INSERT INTO svrsysval VALUES ('DEMO', 'QVZ002', '示范公司');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS003', 'RMB');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS011', '202401');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS024', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS025', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS042', 'N');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS053', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS054', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS055', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS056', '1');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS060', 'N');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS068', '3');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS069', 'Y');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS093', 'Y');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS150', 'N');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS151', '500');
INSERT INTO svrsysval VALUES ('DEMO', 'SYS174', 'N');

INSERT INTO svrversion VALUES (3);

INSERT INTO warrant VALUES ('KWAR63', '标准格式');

ALTER TABLE ONLY admmb
    ADD CONSTRAINT admmb_pkey PRIMARY KEY (mb001);

ALTER TABLE ONLY admmd
    ADD CONSTRAINT admmd_pkey PRIMARY KEY (md001, md002);

ALTER TABLE ONLY admmq
    ADD CONSTRAINT admmq_pkey PRIMARY KEY (mq001, mq002);

ALTER TABLE ONLY admmr
    ADD CONSTRAINT admmr_pkey PRIMARY KEY (mr001, mr002, mr011);

ALTER TABLE ONLY admmt
    ADD CONSTRAINT admmt_pkey PRIMARY KEY (mt001, mt002, mt003);

ALTER TABLE ONLY admnh
    ADD CONSTRAINT admnh_pkey PRIMARY KEY (nh001);

ALTER TABLE ONLY admtj
    ADD CONSTRAINT admtj_pkey PRIMARY KEY (tj001, tj002, tj003);

ALTER TABLE ONLY admtk
    ADD CONSTRAINT admtk_pkey PRIMARY KEY (tk001);

ALTER TABLE ONLY admtl
    ADD CONSTRAINT admtl_pkey PRIMARY KEY (tl001, tl002);

ALTER TABLE ONLY arvcc
    ADD CONSTRAINT arvcc_pkey PRIMARY KEY (cc001, cc002);

ALTER TABLE ONLY arvcd
    ADD CONSTRAINT arvcd_pkey PRIMARY KEY (cd001, cd002, cd003);

ALTER TABLE ONLY attach
    ADD CONSTRAINT attach_pkey PRIMARY KEY (parent, companyid, keyvalues, seqno);

ALTER TABLE ONLY attachfile
    ADD CONSTRAINT attachfile_pkey PRIMARY KEY (parent, companyid, keyvalues, seqno);

ALTER TABLE ONLY cmsmc
    ADD CONSTRAINT cmsmc_pkey PRIMARY KEY (mc001);

ALTER TABLE ONLY cmsmf
    ADD CONSTRAINT cmsmf_pkey PRIMARY KEY (mf001);

ALTER TABLE ONLY cmsmk
    ADD CONSTRAINT cmsmk_pkey PRIMARY KEY (mk001);

ALTER TABLE ONLY cmsmq
    ADD CONSTRAINT cmsmq_pkey PRIMARY KEY (mq001);

ALTER TABLE ONLY cmsmu
    ADD CONSTRAINT cmsmu_pkey PRIMARY KEY (mu001, mu002);

ALTER TABLE ONLY cmsni
    ADD CONSTRAINT cmsni_pkey PRIMARY KEY (ni001, ni002);

ALTER TABLE ONLY dmsdoc
    ADD CONSTRAINT dmsdoc_pkey PRIMARY KEY (docid, revision);

ALTER TABLE ONLY docus
    ADD CONSTRAINT docus_pkey PRIMARY KEY (ncondition, creator, programme);

ALTER TABLE ONLY f2link
    ADD CONSTRAINT f2link_pkey PRIMARY KEY (lk001, lk002, lk003);

ALTER TABLE ONLY invmb
    ADD CONSTRAINT invmb_pkey PRIMARY KEY (mb001);

ALTER TABLE ONLY invmc
    ADD CONSTRAINT invmc_pkey PRIMARY KEY (mc001, mc002);

ALTER TABLE ONLY invmd
    ADD CONSTRAINT invmd_pkey PRIMARY KEY (md001, md002);

ALTER TABLE ONLY mljobque
    ADD CONSTRAINT mljobque_pkey PRIMARY KEY (ml001, ml002, ml003);

ALTER TABLE ONLY mlsmc
    ADD CONSTRAINT mlsmc_pkey PRIMARY KEY (mc001, mc002);

ALTER TABLE ONLY mlsme
    ADD CONSTRAINT mlsme_pkey PRIMARY KEY (me001, me002, me003, me004, me005, me006);

ALTER TABLE ONLY numfd
    ADD CONSTRAINT numfd_pkey PRIMARY KEY (fd001, fd002);

ALTER TABLE ONLY portd
    ADD CONSTRAINT portd_pkey PRIMARY KEY (td001, td002, td003);

ALTER TABLE ONLY purma
    ADD CONSTRAINT purma_pkey PRIMARY KEY (ma001);

ALTER TABLE ONLY purmd
    ADD CONSTRAINT purmd_pkey PRIMARY KEY (md001, md002);

ALTER TABLE ONLY qmsmc
    ADD CONSTRAINT qmsmc_pkey PRIMARY KEY (mc001);

ALTER TABLE ONLY qmsme
    ADD CONSTRAINT qmsme_pkey PRIMARY KEY (me001);

ALTER TABLE ONLY qmsmg
    ADD CONSTRAINT qmsmg_pkey PRIMARY KEY (mg001, mg004);

ALTER TABLE ONLY qmsmh
    ADD CONSTRAINT qmsmh_pkey PRIMARY KEY (mh001);

ALTER TABLE ONLY qmsmi
    ADD CONSTRAINT qmsmi_pkey PRIMARY KEY (mi001, mi002, mi003, mi004, mi005);

ALTER TABLE ONLY qmsmj
    ADD CONSTRAINT qmsmj_pkey PRIMARY KEY (mj001, mj002);

ALTER TABLE ONLY qmsmn
    ADD CONSTRAINT qmsmn_pkey PRIMARY KEY (mn001, mn002, mn003);

ALTER TABLE ONLY qmsta
    ADD CONSTRAINT qmsta_pkey PRIMARY KEY (company, ta001, ta002, ta003, tac04, ta026);

ALTER TABLE ONLY qmstb
    ADD CONSTRAINT qmstb_pkey PRIMARY KEY (company, tb001, tb002, tb003, tbc01, tb014, tb004);

ALTER TABLE ONLY qmstc
    ADD CONSTRAINT qmstc_pkey PRIMARY KEY (company, tc001, tc002, tc003, tcc01, tc008, tc004, tc005);

ALTER TABLE ONLY qvzma
    ADD CONSTRAINT qvzma_pkey PRIMARY KEY (ma001);

ALTER TABLE ONLY qvzmb
    ADD CONSTRAINT qvzmb_pkey PRIMARY KEY (mb001);

ALTER TABLE ONLY svrformat
    ADD CONSTRAINT svrformat_pkey PRIMARY KEY (company_id, program_id, user_id);

ALTER TABLE ONLY svrlookup
    ADD CONSTRAINT svrlookup_pkey PRIMARY KEY (table_code, query_no, route);

ALTER TABLE ONLY svrmessage
    ADD CONSTRAINT svrmessage_pkey PRIMARY KEY (kind, code, lang);

ALTER TABLE ONLY svrpower
    ADD CONSTRAINT svrpower_pkey PRIMARY KEY (user_id, program_id);

ALTER TABLE ONLY svrprgdata
    ADD CONSTRAINT svrprgdata_pkey PRIMARY KEY (program_id, name);

ALTER TABLE ONLY svrsignoff
    ADD CONSTRAINT svrsignoff_pkey PRIMARY KEY (company_id, program_id, keys, seq);

ALTER TABLE ONLY svrsysval
    ADD CONSTRAINT svrsysval_pkey PRIMARY KEY (company_id, name);

ALTER TABLE ONLY svruserdef
    ADD CONSTRAINT svruserdef_pkey PRIMARY KEY (company_id, user_id, scope, section);

ALTER TABLE ONLY svrversion
    ADD CONSTRAINT svrversion_pkey PRIMARY KEY (version);

ALTER TABLE ONLY warrant
    ADD CONSTRAINT warrant_pkey PRIMARY KEY (nt001, nt002);

CREATE INDEX admmt_admmq ON admmt USING btree (mt001, mt002);

CREATE INDEX arvcd_arvcc ON arvcd USING btree (cd001, cd002);

CREATE INDEX attachfile_attach ON attachfile USING btree (parent, companyid, keyvalues, seqno);

CREATE INDEX cmsmu_cmsmq ON cmsmu USING btree (mu001);

CREATE INDEX cmsni_cmsmc ON cmsni USING btree (ni001);

CREATE INDEX invmc_cmsmc ON invmc USING btree (mc002);

CREATE INDEX invmc_invmb ON invmc USING btree (mc001);

CREATE INDEX invmd_invmb ON invmd USING btree (md001);

CREATE INDEX qmsmg_qmsme ON qmsmg USING btree (mg004);

CREATE INDEX qmstb_qmsta ON qmstb USING btree (company, tb001, tb002, tb003, tbc01, tb014);

CREATE INDEX qmstc_qmstb ON qmstc USING btree (company, tc001, tc002, tc003, tcc01, tc008, tc004);

CREATE INDEX svrpower_qvzma ON svrpower USING btree (user_id);

ALTER TABLE ONLY admmt
    ADD CONSTRAINT admmt_mt001_mt002_fkey FOREIGN KEY (mt001, mt002) REFERENCES admmq(mq001, mq002) ON DELETE CASCADE;

ALTER TABLE ONLY arvcd
    ADD CONSTRAINT arvcd_cd001_cd002_fkey FOREIGN KEY (cd001, cd002) REFERENCES arvcc(cc001, cc002) ON DELETE CASCADE;

ALTER TABLE ONLY attachfile
    ADD CONSTRAINT attachfile_parent_companyid_keyvalues_seqno_fkey FOREIGN KEY (parent, companyid, keyvalues, seqno) REFERENCES attach(parent, companyid, keyvalues, seqno) ON DELETE CASCADE;

ALTER TABLE ONLY cmsmu
    ADD CONSTRAINT cmsmu_mu001_fkey FOREIGN KEY (mu001) REFERENCES cmsmq(mq001) ON DELETE CASCADE;

ALTER TABLE ONLY cmsni
    ADD CONSTRAINT cmsni_ni001_fkey FOREIGN KEY (ni001) REFERENCES cmsmc(mc001) ON DELETE CASCADE;

ALTER TABLE ONLY invmc
    ADD CONSTRAINT invmc_mc001_fkey FOREIGN KEY (mc001) REFERENCES invmb(mb001) ON DELETE CASCADE;

ALTER TABLE ONLY invmc
    ADD CONSTRAINT invmc_mc002_fkey FOREIGN KEY (mc002) REFERENCES cmsmc(mc001) ON DELETE CASCADE;

ALTER TABLE ONLY invmd
    ADD CONSTRAINT invmd_md001_fkey FOREIGN KEY (md001) REFERENCES invmb(mb001) ON DELETE CASCADE;

ALTER TABLE ONLY qmsmg
    ADD CONSTRAINT qmsmg_mg004_fkey FOREIGN KEY (mg004) REFERENCES qmsme(me001) ON DELETE CASCADE;

ALTER TABLE ONLY qmstb
    ADD CONSTRAINT qmstb_company_tb001_tb002_tb003_tbc01_tb014_fkey FOREIGN KEY (company, tb001, tb002, tb003, tbc01, tb014) REFERENCES qmsta(company, ta001, ta002, ta003, tac04, ta026) ON DELETE CASCADE;

ALTER TABLE ONLY qmstc
    ADD CONSTRAINT qmstc_company_tc001_tc002_tc003_tcc01_tc008_tc004_fkey FOREIGN KEY (company, tc001, tc002, tc003, tcc01, tc008, tc004) REFERENCES qmstb(company, tb001, tb002, tb003, tbc01, tb014, tb004) ON DELETE CASCADE;

ALTER TABLE ONLY svrpower
    ADD CONSTRAINT svrpower_user_id_fkey FOREIGN KEY (user_id) REFERENCES qvzma(ma001) ON DELETE CASCADE;

