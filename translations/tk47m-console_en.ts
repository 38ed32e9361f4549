<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AdvancedWindows</name>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>保存监视</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>文本 (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>通讯统计</source>
        <translation>Stats</translation>
    </message>
</context>
<context>
    <name>CalibrationWindow</name>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>参考值(℃)</source>
        <translation>Reference (℃)</translation>
    </message>
    <message>
        <source>平均值(℃)</source>
        <translation>Mean (℃)</translation>
    </message>
    <message>
        <source>离散(℃)</source>
        <translation>Spread (℃)</translation>
    </message>
    <message>
        <source>原偏移值(℃)</source>
        <translation>Old offset (℃)</translation>
    </message>
    <message>
        <source>新偏移值(℃)</source>
        <translation>New offset (℃)</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>校准后(℃)</source>
        <translation>After (℃)</translation>
    </message>
    <message>
        <source>残差(℃)</source>
        <translation>Residual (℃)</translation>
    </message>
    <message>
        <source>待写入</source>
        <translation>To write</translation>
    </message>
    <message>
        <source>无需修改</source>
        <translation>No change</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>未稳定</source>
        <translation>Not settled</translation>
    </message>
    <message>
        <source>超出范围</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>参考温度(℃)</source>
        <translation>Reference (℃)</translation>
    </message>
    <message>
        <source>采样次数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>最大离散(℃)</source>
        <translation>Max spread (℃)</translation>
    </message>
    <message>
        <source>离散 = 最高读数 - 最低读数; 超过此值的通道未稳定, 不写入</source>
        <translation>Spread = highest reading - lowest reading; a channel that spreads more has not settled and is not written</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>确认: 写入表中待写入的新偏移值, 读回校验, 再测量残差</source>
        <translation>Confirm: writes the new offsets marked &quot;To write&quot;, reads them back to check, then measures the residuals</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>最大离散不是数字: %1</source>
        <translation>The max spread is not a number: %1</translation>
    </message>
    <message>
        <source>CH%1 的参考值不是数字: %2</source>
        <translation>The reference of CH%1 is not a number: %2</translation>
    </message>
    <message>
        <source>请选择通道</source>
        <translation>Choose the channels</translation>
    </message>
    <message>
        <source>校准需要单元自己的站地址(1-247), 站0会写入线上所有单元</source>
        <translation>Calibration needs the unit&apos;s own station (1-247): station 0 would write every unit on the line</translation>
    </message>
    <message>
        <source>站%1: 读取偏移值</source>
        <translation>Station %1: reading the offsets</translation>
    </message>
    <message>
        <source>串口未打开或正在自动查找</source>
        <translation>The port is not open, or detection is running</translation>
    </message>
    <message>
        <source>读取偏移值: 应答无数值</source>
        <translation>Reading the offsets: the reply holds no values</translation>
    </message>
    <message>
        <source>读取偏移值: 无应答</source>
        <translation>Reading the offsets: no reply</translation>
    </message>
    <message>
        <source>站%1: 采样 %2/%3</source>
        <translation>Station %1: sample %2/%3</translation>
    </message>
    <message>
        <source>采样: 应答无温度值</source>
        <translation>Sampling: the reply holds no temperatures</translation>
    </message>
    <message>
        <source>采样: 无应答</source>
        <translation>Sampling: no reply</translation>
    </message>
    <message>
        <source>站%1: 校准完成, 偏移值已写入并校验</source>
        <translation>Station %1: calibrated, the offsets written and checked</translation>
    </message>
    <message>
        <source>站%1: 测量完成, 未写入; 确认新偏移值后点击 写入</source>
        <translation>Station %1: measured, nothing written; check the new offsets, then click Write</translation>
    </message>
    <message>
        <source>站%1: 测量完成, 没有需要写入的偏移值</source>
        <translation>Station %1: measured, no offset needs writing</translation>
    </message>
    <message>
        <source>站%1: 读回偏移值</source>
        <translation>Station %1: reading the offsets back</translation>
    </message>
    <message>
        <source>站%1: 写入 CH%2 偏移值 %3</source>
        <translation>Station %1: writing offset %3 to CH%2</translation>
    </message>
    <message>
        <source>写入 CH%1: 异常应答 %2</source>
        <translation>Writing CH%1: exception reply %2</translation>
    </message>
    <message>
        <source>读回偏移值: 无应答</source>
        <translation>Reading the offsets back: no reply</translation>
    </message>
    <message>
        <source>CH%1 写入 %2, 读回 %3</source>
        <translation>CH%1 written %2, read back %3</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>写入未生效: %1</source>
        <translation>The write did not take: %1</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>, 未写入</source>
        <translation>, nothing written</translation>
    </message>
    <message>
        <source>, 偏移值可能已部分写入, 请读回确认</source>
        <translation>, some offsets may have been written: read them back to check</translation>
    </message>
    <message>
        <source>, 偏移值已写入并校验</source>
        <translation>, the offsets written and checked</translation>
    </message>
    <message>
        <source>站%1: %2%3</source>
        <translation>Station %1: %2%3</translation>
    </message>
</context>
<context>
    <name>LineDiagnostics</name>
    <message>
        <source>仅有回显</source>
        <translation>echo only</translation>
    </message>
    <message>
        <source>帧过短</source>
        <translation>frame too short</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>站地址不符</source>
        <translation>other station</translation>
    </message>
    <message>
        <source>功能码不符</source>
        <translation>other function</translation>
    </message>
    <message>
        <source>长度不符</source>
        <translation>wrong length</translation>
    </message>
    <message>
        <source>寄存器不符</source>
        <translation>other register</translation>
    </message>
    <message>
        <source>迟到应答</source>
        <translation>late reply</translation>
    </message>
    <message>
        <source>无请求时收到</source>
        <translation>nothing was asked</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown fault</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>不可用网关路径</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备响应失败</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未定义的异常</source>
        <translation>undefined exception</translation>
    </message>
    <message>
        <source>异常应答: %1 %2</source>
        <translation>Exception reply: %1 %2</translation>
    </message>
    <message>
        <source>丢弃(%1): %2</source>
        <translation>Dropped (%1): %2</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>应答与回显无法区分: %1</source>
        <translation>Reply and echo look alike: %1</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>no such device</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>串口被占用</source>
        <translation>port in use</translation>
    </message>
    <message>
        <source>不是串口设备</source>
        <translation>not a serial port</translation>
    </message>
    <message>
        <source>波特率或线路设置不支持</source>
        <translation>rate or line settings not supported</translation>
    </message>
    <message>
        <source>网关地址无效</source>
        <translation>invalid gateway address</translation>
    </message>
    <message>
        <source>找不到主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>connection timed out</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>network error</translation>
    </message>
    <message>
        <source>原因不明</source>
        <translation>cause unknown</translation>
    </message>
    <message>
        <source>波特率不支持</source>
        <translation>rate not supported</translation>
    </message>
    <message>
        <source>打开失败: %1%2, %3</source>
        <translation>Open failed: %1%2, %3</translation>
    </message>
    <message>
        <source>线路同步: 前一请求的应答迟到未收, 先发一条不同长度的读取</source>
        <translation>In step: an earlier answer is late, so a read of another length goes first</translation>
    </message>
    <message>
        <source>未发送: 线路未能同步, 应答无法与迟到的应答区分</source>
        <translation>Not sent: the line is out of step; its answer could not be told from the late one</translation>
    </message>
</context>
<context>
    <name>LineStatsWindow</name>
    <message>
        <source>通讯统计</source>
        <translation>Line statistics</translation>
    </message>
    <message>
        <source>最近%1次</source>
        <translation>Last %1</translation>
    </message>
    <message>
        <source>打开以来</source>
        <translation>Since opened</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>应答时间</source>
        <translation>Response time</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>乱码</source>
        <translation>Garbled</translation>
    </message>
    <message>
        <source>迟到</source>
        <translation>Late</translation>
    </message>
    <message>
        <source>回显</source>
        <translation>Echoes</translation>
    </message>
    <message>
        <source>中位(ms)</source>
        <translation>Median (ms)</translation>
    </message>
    <message>
        <source>95%(ms)</source>
        <translation>95% (ms)</translation>
    </message>
    <message>
        <source>99%(ms)</source>
        <translation>99% (ms)</translation>
    </message>
    <message>
        <source>最长(ms)</source>
        <translation>Worst (ms)</translation>
    </message>
    <message>
        <source>全线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>无请求时收到: %1</source>
        <translation>Unrequested: %1</translation>
    </message>
</context>
<context>
    <name>MonitorLines</name>
    <message>
        <source>(监视只保留最新的 %1 行: 之前的 %2 行已删除)</source>
        <translation>(the monitor keeps the newest %1 lines: %2 earlier lines were removed)</translation>
    </message>
</context>
<context>
    <name>Panel</name>
    <message>
        <source>读取CH1</source>
        <translation>Get CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Get CH2</translation>
    </message>
    <message>
        <source>读取CH3</source>
        <translation>Get CH3</translation>
    </message>
    <message>
        <source>读取CH4</source>
        <translation>Get CH4</translation>
    </message>
    <message>
        <source>读取CH5</source>
        <translation>Get CH5</translation>
    </message>
    <message>
        <source>读取CH6</source>
        <translation>Get CH6</translation>
    </message>
    <message>
        <source>读取CH7</source>
        <translation>Get CH7</translation>
    </message>
    <message>
        <source>读取CH8</source>
        <translation>Get CH8</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>Set all</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>CH%1 的B值不是范围内的数字</source>
        <translation>The B value of CH%1 is not a number in range</translation>
    </message>
    <message>
        <source>CH%1 的B值不能为0(为0时所有通道都显示错误)</source>
        <translation>The B value of CH%1 cannot be 0 (with 0 every channel reads Error)</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Random hardware number</translation>
    </message>
    <message>
        <source>不支持|不支持|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200</source>
        <translation>n/a|n/a|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>可设置为物理量或AD值显示</source>
        <translation>Can be set to show values or AD counts</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC side has no 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>站地址的设置值不是范围内的整数</source>
        <translation>The station to set is not a whole number in range</translation>
    </message>
    <message>
        <source>设置的站地址必须是1到247之间的整数!</source>
        <translation>The station to set must be a whole number from 1 to 247!</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Choose one first
</translation>
    </message>
    <message>
        <source>设置范围为(-10.00~+10.00)</source>
        <translation>Range -10.00 to +10.00</translation>
    </message>
    <message>
        <source>CH%1 的偏移值不是范围内的数字</source>
        <translation>The offset of CH%1 is not a number in range</translation>
    </message>
    <message>
        <source>高阻值</source>
        <translation>High R</translation>
    </message>
    <message>
        <source>65K以上</source>
        <translation>Above 65 kΩ</translation>
    </message>
    <message>
        <source>0.01度</source>
        <translation>0.01°</translation>
    </message>
</context>
<context>
    <name>PortDevices</name>
    <message>
        <source>设备未知</source>
        <translation>device unknown</translation>
    </message>
    <message>
        <source>序列号 </source>
        <translation>serial number </translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <source>两台同地址? (应答错乱)</source>
        <translation>Two units at one station? (garbled replies)</translation>
    </message>
    <message>
        <source>两台同地址? (硬件ID %1 与 %2)</source>
        <translation>Two units at one station? (hardware IDs %1 and %2)</translation>
    </message>
    <message>
        <source>两台同地址? (应答站地址 %1)</source>
        <translation>Two units at one station? (reply from station %1)</translation>
    </message>
    <message>
        <source>异常应答 %1</source>
        <translation>Exception reply %1</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>硬件ID</source>
        <translation>Hardware ID</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>请先打开串口</source>
        <translation>Open the port first</translation>
    </message>
    <message>
        <source>扫描中: 站地址 %1 (至 %2)</source>
        <translation>Scanning: station %1 (to %2)</translation>
    </message>
    <message>
        <source>串口未打开或正在自动查找: 扫描中止</source>
        <translation>The port is not open, or detection is running: scan stopped</translation>
    </message>
    <message>
        <source>%1: %2 台, %3 处冲突</source>
        <translation>%1: found %2, collisions %3</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>扫描完成</source>
        <translation>Scan complete</translation>
    </message>
    <message>
        <source>自动等待</source>
        <translation>Auto wait</translation>
    </message>
    <message>
        <source>单元应答前等待 50 ms, 之后为所见应答时间 99% 分位的 3 倍</source>
        <translation>50 ms until a unit answers, then 3 times the 99th percentile of the response times seen</translation>
    </message>
    <message>
        <source>, 自动等待 %1 ms</source>
        <translation>, auto wait %1 ms</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>最新</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>拖动: 平移时间; Shift+拖动: 框选时间段放大; 右键: 缩小; 滚轮: 平移; 全部: 显示所有读数</source>
        <translation>Drag: pan in time; Shift+drag: zoom into a span; right click: zoom out; wheel: pan; All: show every reading</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>0.1度</source>
        <translation>0.1°</translation>
    </message>
    <message>
        <source>0.01度</source>
        <translation>0.01°</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>自动刻度</source>
        <translation>Auto scale</translation>
    </message>
    <message>
        <source> ℃</source>
        <translation> ℃</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>显示在监视</source>
        <translation>Show in log</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>保存图像</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>请先打开串口</source>
        <translation>Open the port first</translation>
    </message>
    <message>
        <source>串口未打开或正在自动查找: 未读取</source>
        <translation>The port is not open, or detection is running: not read</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>应答无温度值</source>
        <translation>The reply holds no temperatures</translation>
    </message>
    <message>
        <source>%1  %2  %3 ℃</source>
        <translation>%1  %2  %3 ℃</translation>
    </message>
    <message>
        <source>记录到 %1</source>
        <translation>Logging to %1</translation>
    </message>
    <message>
        <source>记录已保存</source>
        <translation>Log saved</translation>
    </message>
    <message>
        <source>%1: 图像无法生成</source>
        <translation>%1: the image cannot be made</translation>
    </message>
    <message>
        <source>图像已保存: %1</source>
        <translation>Image saved: %1</translation>
    </message>
</context>
<context>
    <name>ValueEncoding</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>%1: 正被其他程序占用</source>
        <translation>%1: in use by another program</translation>
    </message>
    <message>
        <source>%1: 网关地址无效</source>
        <translation>%1: invalid gateway address</translation>
    </message>
    <message>
        <source>%1: 没有访问权限</source>
        <translation>%1: permission denied</translation>
    </message>
    <message>
        <source>%1: 没有访问权限 (请把用户加入 dialout 组并重新登录)</source>
        <translation>%1: permission denied (add the user to the dialout group and log in again)</translation>
    </message>
    <message>
        <source>TK47M-V 热敏电阻变送器 调试软件 %1 V1.3</source>
        <translation>TK47M-V thermistor transmitter console %1 V1.3</translation>
    </message>
    <message>
        <source>TK47M-V 调试软件</source>
        <translation>TK47M-V Console</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 stop bits are not supported</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址,0为广播地址</source>
        <translation>Station of the unit to configure; 0 is the broadcast</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
自动查找功能只能接一个设备<byte value="xd"/>
传感器B值可随便设置正负温测量，<byte value="xd"/>
温度精确到一位小数点<byte value="xd"/>
</source>
        <translation>This console does not support 43000 baud
Detection needs a single unit on the line
Any B value measures above and below zero
Temperatures to one decimal place
</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>串口已断开: COM%1</source>
        <translation>Port disconnected: COM%1</translation>
    </message>
    <message>
        <source>串口已断开!</source>
        <translation>Port disconnected!</translation>
    </message>
    <message>
        <source>站地址不是数字!</source>
        <translation>The station is not a number!</translation>
    </message>
    <message>
        <source>站地址必须是0到247之间的整数!</source>
        <translation>The station must be a whole number from 0 to 247!</translation>
    </message>
    <message>
        <source>正在自动查找, 请等待检测完成或按&quot;停止&quot;</source>
        <translation>Detection is running: wait for it to finish or press &quot;Stop&quot;</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Probing: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Probed: COM-%1, baud rate = %2, %3</translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Got: </translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Detection finished!</translation>
    </message>
    <message>
        <source>停止检测: 本步完成后结束</source>
        <translation>Stopping detection: it ends after this step</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temp. (℃)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offsets</translation>
    </message>
    <message>
        <source>传感器B值设置</source>
        <translation>Sensor B values</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>NTC阻值(Ω)</source>
        <translation>Resistance (Ω)</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>打开失败, </source>
        <translation>open failed, </translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>TK47M-V 温度变送模块调试软件 %1 V1.0</source>
        <translation>TK47M-V temperature transmitter console %1 V1.0</translation>
    </message>
    <message>
        <source>热敏电阻变送器 调试软件</source>
        <translation>Thermistor transmitter console</translation>
    </message>
</context>
</TS>
