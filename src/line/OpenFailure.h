#pragma once

// Why a line did not open and set up, for the operator: each cause asks for
// a different remedy (plug the adapter in, join the group, close the other
// program, choose another rate). The window and tk47m name the same causes.
enum class OpenFailure {
    None,           // it opened, or nothing has been tried on that number
    NoSuchDevice,   // the number names nothing, or its device is not there
    NoPermission,   // the device is there but the user may not open it
    Busy,           // the device is there but held by another program or port
    NotASerialPort, // the number leads to a directory, a plain file, a non-tty
    Unsupported,    // it opened but refused the line settings asked for
    // A gateway (the number's port map entry is a network address):
    BadAddress,        // the address cannot be read
    HostNotFound,      // the name has no address
    ConnectionRefused, // nothing listens there
    ConnectTimeout,    // no connection within the connect time-out
    NetworkError,      // any other reason the connect failed
    Other,          // any other cause, or one the library cannot tell
};

// A gateway's connect fails after its port has opened: the port then reads as
// gone, and this tells that loss from a device pulled out.
constexpr bool IsConnectFailure(OpenFailure cause)
{
    return cause == OpenFailure::HostNotFound || cause == OpenFailure::ConnectionRefused ||
           cause == OpenFailure::ConnectTimeout || cause == OpenFailure::NetworkError;
}
